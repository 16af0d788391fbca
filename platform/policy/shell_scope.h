// Which addresses the shell service opens: those of its default scope, and nothing a handler could
// mistake for more than one address.
#pragma once

#include <string_view>

#include "platform/core/result.h"

namespace platform {

inline constexpr std::string_view shell_open_scope = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// Refuses, with a text naming the address, what does not match the scope over its whole length or
// holds anything but printable ASCII (white space, control characters, raw non-ASCII).
Result<void> check_shell_open(std::string_view address);

}  // namespace platform
