// Additional windows ("quab-{n}") and the windows pages ask for.
#pragma once

#include <string>

#include "src/app/config.h"
#include "src/app/state.h"
#include "platform/gtk/app.h"
#include "platform/gtk/window_builder.h"

namespace quab {

inline constexpr const char* main_window_label = "quab";

std::string next_window_label(MultiWindowState& state);

// One more window on the start URL, shown and focused; failures leave no trace.
void open_additional_window(platform::App& app);

platform::NewWindowResponse handle_new_window_request(platform::App& app, const QuabConfig& config,
                                                      const platform::FrameworkConfig& settings,
                                                      const platform::Url& url, platform::NewWindowFeatures features);

}  // namespace quab
