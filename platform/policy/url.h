// Absolute URLs, parsed close to the WHATWG URL standard.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform {

struct Url {
    std::string text;         // the serialized URL
    std::string scheme;       // lower case, without ":"
    std::string host;         // lower case; IPv6 in brackets; empty when the URL has none
    std::optional<int> port;  // none when absent or the scheme's default
    std::string path;
    std::string query;     // without "?"
    std::string fragment;  // without "#"
};

// Absolute URLs only; a text without a scheme fails with "relative URL without a base".
Result<Url> parse_url(std::string_view text);

// ASCII letters A-Z lowered, as schemes and host names compare.
std::string ascii_lower(std::string_view text);

}  // namespace platform
