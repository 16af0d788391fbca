/*
 * Turns the JSON text of a page's call into a typed message, tolerating absent or mistyped text
 * members but not a text that isn't an object.
 */
#include "platform/page_message.h"

namespace platform {

namespace {

std::string text_member(const nlohmann::json& message, const char* key) {
    auto it = message.find(key);
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Result<PageMessage> decode_page_message(std::string_view text) {
    // With exceptions off, bad JSON yields a discarded value, which the object test below also
    // rejects.
    nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (!message.is_object()) return fail("invalid page call");
    PageMessage decoded;
    decoded.name = text_member(message, "n");
    decoded.token = text_member(message, "t");
    decoded.href = text_member(message, "h");
    if (auto it = message.find("a"); it != message.end()) decoded.args = std::move(*it);
    return decoded;
}

}  // namespace platform
