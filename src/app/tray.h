// The tray's menu and icon handlers, and the show-or-hide of the main window they share with
// the activation shortcut.
#pragma once

#include <string>
#include <vector>

#include "platform/gtk/app.h"
#include "platform/core/result.h"
#include "platform/services/tray.h"

namespace quab {

inline constexpr const char* declared_tray_id = "quab-tray";

// The menu: "New Window" first only with multi-window, then "Hide", "Show", "Quit".
platform::Result<platform::Menu> build_tray_menu(bool multi_window);

void handle_tray_menu_event(bool fullscreen, platform::App& app, const std::string& item_id);

void handle_tray_icon_event(bool fullscreen, platform::App& app, const platform::TrayIconEvent& event);

// Hides a visible main window; shows and focuses a hidden one, back in fullscreen when configured.
void toggle_main_window(platform::App& app, bool fullscreen);

}  // namespace quab
