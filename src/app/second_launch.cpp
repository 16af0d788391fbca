/*
 * Opens another window in multi-window mode; otherwise unminimizes, shows and focuses the main
 * window in that order, ignoring failures, and does nothing when there is none.
 */
#include "src/app/second_launch.h"

#include "src/app/window_labels.h"
#include "src/app/windows.h"

namespace quab {

void handle_second_launch(bool multi_window, platform::App& app, const std::vector<std::string>&, const std::string&) {
    if (multi_window) {
        open_additional_window(app);
        return;
    }
    auto main = main_window(app);
    if (!main) return;
    (void)main->unminimize();
    (void)main->show();
    (void)main->set_focus();
}

}  // namespace quab
