// A page's call as the bridge receives it, decoded from the JSON text the webview hands over.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/core/result.h"

namespace platform {

struct PageMessage {
    std::string name;     // the command
    nlohmann::json args;  // null when the call has none
    std::string token;    // the top frame's bridge token
    std::string href;     // the page's own view of its address
};

// Reads JSON text (RFC 8259). Unlike most readers it keeps a string that holds a lone UTF-16
// surrogate escape (\ud800): the surrogate is written in the three bytes that UTF-8 would give it,
// which no valid UTF-8 text holds, so that only the reader of that one string refuses it.
Result<nlohmann::json> read_page_json(std::string_view text);

// Any frame can post anything: a member of another kind counts as empty; a text that is no JSON
// object fails with "invalid page call".
Result<PageMessage> decode_page_message(std::string_view text);

// Whether a text read by read_page_json holds a lone surrogate.
bool has_lone_surrogate(std::string_view text);

// The text with each lone surrogate as U+FFFD, as the page would show it.
std::string replace_lone_surrogates(std::string text);

// How argument readers name such a text in "invalid value: {}, expected {}".
inline constexpr const char* lone_surrogate_found = "string with a lone surrogate";

}  // namespace platform
