// The program's command authority: which service commands pages may call, and the permission catalogue.
#pragma once

#include "platform/policy/acl.h"

namespace quab {

// Every service command is granted to the webview "quab" for local pages and for "https://*.*".
// Throws std::runtime_error with the parser's text should a constant pattern fail to compile.
platform::CommandAuthority make_command_authority();

}  // namespace quab
