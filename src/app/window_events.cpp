/*
 * Turns closing the main window into hiding it, and reveals that window at start-up. Both tasks
 * take their window by value, so they don't depend on the caller's reference.
 */
#include "src/app/window_events.h"

#include <chrono>

#include "src/app/window_labels.h"
#include "platform/async/runtime.h"

namespace quab {

using namespace std::chrono_literals;

void handle_window_event(bool hide_on_close, platform::Window& window, platform::WindowEvent& event) {
    if (event.kind != platform::WindowEventKind::CloseRequested) return;
    if (!hide_on_close || window.label() != main_window_label) return;
    // The task gets a copy, as the reference may not outlive this handler.
    platform::spawn([window] { hide_main_window_task(window); });
    event.prevent_close();
}

void hide_main_window_task(platform::Window window) {
    auto fullscreen = window.is_fullscreen();
    // Fullscreen is left before minimizing and hiding.
    if (fullscreen && *fullscreen) {
        (void)window.set_fullscreen(false);
        (void)window.set_focus();
    }
    (void)window.minimize();
    (void)window.hide();
}

void reveal_main_window_task(platform::Window window, bool fullscreen) {
    platform::sleep_for(50ms);
    (void)window.show();
    // The 30 ms pause before focusing applies only without fullscreen.
    if (fullscreen) (void)window.set_fullscreen(true);
    else platform::sleep_for(30ms);
    (void)window.set_focus();
}

}  // namespace quab
