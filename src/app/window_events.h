// The main window outside tray and shortcut: hide-on-close and the start-up reveal.
#pragma once

#include "platform/gtk/app.h"

namespace quab {

void handle_window_event(bool hide_on_close, platform::Window& window, platform::WindowEvent& event);

void hide_main_window_task(platform::Window window);

void reveal_main_window_task(platform::Window window, bool fullscreen);

}  // namespace quab
