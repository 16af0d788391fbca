// A page's call as the bridge receives it, decoded from the JSON text the webview hands over.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace platform {

struct PageMessage {
    std::string name;  // the command
    nlohmann::json args;  // null when the call has none
    std::string token;  // the top frame's bridge token
    std::string href;  // the page's own view of its address
};

// Any frame can post anything: a member of another kind counts as empty; a text that is no JSON
// object fails with "invalid page call".
Result<PageMessage> decode_page_message(std::string_view text);

}  // namespace platform
