#include "platform/shell_scope.h"

#include <regex>
#include <string>

namespace platform {

Result<void> check_shell_open(std::string_view address) {
    static const std::regex scope(std::string(shell_open_scope), std::regex::ECMAScript);
    auto refused = [&] {
        return fail("Not allowed to open \"" + std::string(address) + "\": the address must match " +
                    std::string(shell_open_scope) + " and hold only printable ASCII characters, no white space");
    };
    // A blank would let one text stand for two arguments to whatever handles it; pages hand over
    // addresses already percent-encoded, so nothing outside printable ASCII is needed.
    for (unsigned char c : address)
        if (c <= 0x20 || c >= 0x7f) return refused();
    if (!std::regex_match(address.begin(), address.end(), scope)) return refused();
    return {};
}

}  // namespace platform
