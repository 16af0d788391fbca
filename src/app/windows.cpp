/*
 * Opens one more window: takes a label from the managed state, builds the window hidden from the
 * stored configuration, then shows and focuses it.
 */
#include "src/app/windows.h"

#include "src/app/window_builder.h"
#include "src/app/window_labels.h"

namespace quab {

void open_additional_window(platform::App& app) {
    auto* state = app.state<MultiWindowState>();
    if (!state) return;
    std::string label = next_window_label(*state);
    auto window = build_window_from_config(app, state->app_config, state->framework_config, label);
    if (!window) return;  // the number is spent; nothing else remains
    (void)window->show();
    (void)window->set_focus();
}

}  // namespace quab
