#include "src/app/windows.h"

#include <cstdio>

#include "src/app/window_builder.h"

namespace quab {

std::string next_window_label(MultiWindowState& state) {
    std::uint32_t n = state.window_counter.fetch_add(1) + 1;
    return "quab-" + std::to_string(n);
}

void open_additional_window(platform::App& app) {
    auto* state = app.state<MultiWindowState>();
    if (!state) return;
    std::string label = next_window_label(*state);
    auto window = build_window_from_config(app, state->app_config, state->framework_config, label);
    if (!window) return;  // the number is spent; nothing else remains
    (void)window->show();
    (void)window->set_focus();
}

platform::NewWindowResponse handle_new_window_request(platform::App& app, const QuabConfig& config,
                                                      const platform::FrameworkConfig& settings,
                                                      const platform::Url& url, platform::NewWindowFeatures features) {
    auto* state = app.state<MultiWindowState>();
    if (!state) return {};
    std::string label = next_window_label(*state);
    auto window = build_window(app, config, settings, {url, label, true, std::move(features)});
    if (!window) {
        std::fprintf(stderr, "[Quab] Failed to open requested window: %s\n", window.error().text.c_str());
        return {};
    }
    (void)window->set_title(url.host.empty() ? url.text : url.host);
    (void)window->set_focus();
    return {*window};
}

}  // namespace quab
