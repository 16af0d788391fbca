// The scripts every top-frame document receives, in the order they must run.
#pragma once

#include <string>
#include <vector>

#include "src/app/config.h"

namespace quab {

// The configuration script, then the page scripts that apply to this configuration.
std::vector<std::string> initialization_scripts(const WindowConfig& config);

}  // namespace quab
