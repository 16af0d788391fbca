// The page configuration object `quabConfig`: the first WindowConfig as JSON.
#pragma once

#include <string>

#include "src/app/config.h"
#include "platform/core/result.h"

namespace quab {

// Appends the compact JSON object of the window settings, in the order of `window_fields`.
// Fails, leaving `out` as it was, when a text is not valid UTF-8.
platform::Result<void> serialize_window_config(const WindowConfig& config, std::string& out);

// "window.quabConfig = " and the JSON object, or "{}" when writing it fails.
std::string configuration_script(const WindowConfig& config);

}  // namespace quab
