// The framework settings text: product name, identifier, version, bundle.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace platform {

struct FrameworkConfig {
    std::optional<std::string> product_name;
    std::optional<std::string> main_binary_name;
    std::optional<std::string> version;
    std::string identifier;
    std::vector<std::string> bundle_icons;
};

// Reads the settings text; the error names the problem and where reading stopped.
Result<FrameworkConfig> read_framework_config(std::string_view text);

}  // namespace platform
