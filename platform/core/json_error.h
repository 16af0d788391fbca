// Messages of the JSON library, fit to show a user.
#pragma once

#include <string>

namespace platform {

// An exception's what() without the library's "[json.exception.<kind>.<id>] " tag.
std::string json_error_text(std::string what);

}  // namespace platform
