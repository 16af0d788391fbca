/*
 * Reads a version as exactly three dot-separated numbers and rejects pre-release or build
 * suffixes.
 */
#include "platform/core/context.h"

#include <charconv>

namespace platform {

Result<SemVer> SemVer::parse(std::string_view text) {
    SemVer version;
    unsigned* parts[] = {&version.major, &version.minor, &version.patch};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != '.') return fail("unexpected end of version number");
            ++at;
        }
        const char* begin = text.data() + at;
        const char* end = text.data() + text.size();
        if (begin == end || *begin < '0' || *begin > '9') return fail("expected a version number part");
        // A lone "0" passes, but "01" does not.
        if (*begin == '0' && begin + 1 < end && begin[1] >= '0' && begin[1] <= '9')
            return fail("invalid leading zero in version number");
        // Parsing stops at the first non-digit. For "1.20.3" the position after each part is 1, 4
        // and 6, and 6 equals the text's length, so the final check passes.
        auto [next, error] = std::from_chars(begin, end, *parts[i]);
        if (error != std::errc()) return fail("version number part out of range");
        at = std::size_t(next - text.data());
    }
    if (at != text.size()) return fail("unexpected character after version number");
    return version;
}

}  // namespace platform
