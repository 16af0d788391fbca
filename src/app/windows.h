// Additional windows ("quab-{n}") and the windows pages ask for.
#pragma once

#include <string>

#include "app/config.h"
#include "app/state.h"
#include "platform/app.h"
#include "platform/window_builder.h"

namespace quab {

inline constexpr const char* main_window_label = "quab";

std::string next_window_label(MultiWindowState& state);

// One more window on the start URL, shown and focused; failures leave no trace.
void open_additional_window(platform::App& app);

platform::NewWindowResponse handle_new_window_request(platform::App& app, const QuabConfig& config,
                                                      const platform::FrameworkConfig& settings,
                                                      const platform::Url& url, platform::NewWindowFeatures features);

}  // namespace quab
