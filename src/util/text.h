// Text helpers over UTF-8: validation, Unicode white space, scalar values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quab {

bool is_valid_utf8(std::string_view text);

// Unicode White_Space: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_whitespace(char32_t c);

// The text without white space at both ends (expects valid UTF-8).
std::string_view trim(std::string_view text);

// Number of Unicode scalar values (expects valid UTF-8).
std::size_t count_scalar_values(std::string_view text);

// Valid UTF-8, each invalid sequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// ASCII letters A-Z lowered; every other byte unchanged.
std::string ascii_lower(std::string_view text);
// ASCII letters a-z raised; every other byte unchanged.
std::string ascii_upper(std::string_view text);

}  // namespace quab
