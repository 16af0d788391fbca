/*
 * Turns a window's settings into one compact JSON object and wraps it in a script assignment. The
 * serializer walks `window_fields`, and each member's type picks the `ObjectWriter` overload that
 * writes it. Text is collected in a local string and reaches the caller only once the writer
 * reports no error.
 */
#include "src/page/page_config.h"

#include <nlohmann/json.hpp>

#include "platform/policy/json_text.h"
#include "src/util/text.h"

namespace quab {

namespace {

using platform::format_double;

// Writes members in call order; the first failure sticks.
class ObjectWriter {
public:
    explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }

    void value(std::string_view key, const std::string& value) {
        // Checked before the name is written, because dump() throws on invalid UTF-8. Later
        // members are still written, but the error makes the serializer drop the whole text.
        if (!is_valid_utf8(value)) {
            if (error_.empty()) error_ = "`" + std::string(key) + "` is not valid UTF-8";
            return;
        }
        name(key);
        append_string(value);
    }
    void value(std::string_view key, const std::optional<std::string>& value) {
        // `this->` is needed since the parameter hides the method's name.
        if (value) return this->value(key, *value);
        name(key);
        out_ += "null";
    }
    void value(std::string_view key, bool value) {
        name(key);
        out_ += value ? "true" : "false";
    }
    void value(std::string_view key, double value) {
        name(key);
        out_ += format_double(value);
    }
    void value(std::string_view key, std::uint32_t value) {
        name(key);
        out_ += std::to_string(value);
    }

    const std::string& finish() {
        out_ += '}';
        return error_;
    }

private:
    void name(std::string_view key) {
        // The comma goes before each member but the first, giving {"a":true,"b":null} with none
        // trailing.
        if (!first_) out_ += ',';
        first_ = false;
        append_string(key);
        out_ += ':';
    }

    // Texts are valid UTF-8 by now; the JSON writer escapes exactly quote, backslash and controls.
    void append_string(std::string_view value) { out_ += nlohmann::json(std::string(value)).dump(); }

    std::string& out_;
    bool first_ = true;
    std::string error_;
};

}  // namespace

platform::Result<void> serialize_window_config(const WindowConfig& config, std::string& out) {
    std::string json;
    ObjectWriter w(json);
    for (const WindowField& field : window_fields)
        std::visit([&](auto member) { w.value(field.key, config.*member); }, field.member);
    // The reference points into `w`, which outlives this check.
    if (const std::string& error = w.finish(); !error.empty())
        return platform::fail("Failed to write the page configuration: " + error);
    out += json;
    return {};
}

std::string configuration_script(const WindowConfig& config) {
    std::string json;
    if (!serialize_window_config(config, json)) json = "{}";
    return "window.quabConfig = " + json;
}

}  // namespace quab
