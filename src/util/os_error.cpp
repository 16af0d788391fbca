/*
 * Renders an errno value as readable text.
 */
#include "src/util/os_error.h"

#include <cstring>

namespace quab {

// Copies strerror's text at once, since later calls may overwrite it.
std::string os_error_text(int error) {
    return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

}  // namespace quab
