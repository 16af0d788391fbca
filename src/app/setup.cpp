#include "app/setup.h"

#include <cstdio>

#include "app/state.h"
#include "app/window_builder.h"
#include "app/window_events.h"
#include "app/windows.h"
#include "platform/runtime.h"

namespace quab {

namespace {
constexpr const char* declared_tray = "quab-tray";
}  // namespace

platform::Result<void> setup_app(platform::App& app, const SetupInputs& in) {
    app.emplace_state<MultiWindowState>(in.framework_config, in.app_config);

    auto main = build_window_from_config(app, in.app_config, in.framework_config, main_window_label);
    if (!main) return platform::fail(main.error().text);

    app.remove_tray(declared_tray);

    if (!in.activation_shortcut.empty())
        std::fprintf(stderr, "[Quab] Failed to register global shortcut plugin '%s': %s; continuing without it.\n",
                     in.activation_shortcut.c_str(), "global shortcuts are not available");

    if (!in.tray_start_hidden) {
        platform::Window window = *main;
        bool fullscreen = in.fullscreen;
        platform::spawn([window, fullscreen] { reveal_main_window_task(window, fullscreen); });
    }
    return {};
}

}  // namespace quab
