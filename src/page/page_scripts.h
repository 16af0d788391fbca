// The program's scripts for every top-frame document, in the order they must run; the platform
// runs them after the page API and its services' scripts.
#pragma once

#include <string>
#include <vector>

#include "src/app/config.h"

namespace quab {

// The configuration script, then the page scripts that apply to this configuration.
std::vector<std::string> initialization_scripts(const WindowConfig& config);

}  // namespace quab
