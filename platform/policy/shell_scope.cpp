#include "platform/policy/shell_scope.h"

#include <string>

namespace platform {

namespace {

bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The scope's pattern decided in one pass, without a backtracking matcher whose recursion grows with
// the address: one of the prefixes, a word character, then at least one more character. Blanks and
// line ends, which "." would not match, are refused before.
bool matches_scope(std::string_view address) {
    for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"})
        if (address.starts_with(prefix) && address.size() >= prefix.size() + 2 && is_word_char(address[prefix.size()]))
            return true;
    return false;
}

}  // namespace

Result<void> check_shell_open(std::string_view address) {
    auto refused = [&] {
        return fail("Not allowed to open \"" + std::string(address) + "\": the address must match " +
                    std::string(shell_open_scope) + " and hold only printable ASCII characters, no white space");
    };
    // A blank would let one text stand for two arguments to whatever handles it; pages hand over
    // addresses already percent-encoded, so nothing outside printable ASCII is needed.
    for (unsigned char c : address)
        if (c <= 0x20 || c >= 0x7f) return refused();
    if (!matches_scope(address)) return refused();
    return {};
}

}  // namespace platform
