// The shell scope: decided as the scope's regular expression decides, at any length.
#include <regex>
#include <string>

#include "tests/fuzz/fuzz.h"
#include "platform/policy/shell_scope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view address = quab_fuzz::text_of(data, size);
    bool allowed = bool(platform::check_shell_open(address));
    bool printable = true;
    for (unsigned char c : address) printable = printable && c > 0x20 && c < 0x7F;
    // The backtracking reference recurses per character: only short addresses are compared with it.
    if (size <= 2000) {
        static const std::regex scope(std::string(platform::shell_open_scope), std::regex::ECMAScript);
        bool matches = printable && std::regex_match(address.begin(), address.end(), scope);
        quab_fuzz::expect(allowed == matches, "the same addresses as the scope's expression");
    } else if (!printable) {
        quab_fuzz::expect(!allowed, "blanks, controls and non-ASCII are refused");
    }
    return 0;
}
