// The system's text for an errno value, with its number: "Permission denied (os error 13)".
#pragma once

#include <string>

namespace quab {

std::string os_error_text(int error);

}  // namespace quab
