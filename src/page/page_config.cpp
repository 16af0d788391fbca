#include "src/page/page_config.h"

#include <nlohmann/json.hpp>

#include "src/util/json_text.h"
#include "src/util/text.h"

namespace quab {

namespace {

// Writes members in call order; the first failure sticks.
class ObjectWriter {
public:
    explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }

    void text(const char* key, const std::string& value) {
        if (!is_valid_utf8(value)) {
            if (error_.empty()) error_ = std::string("`") + key + "` is not valid UTF-8";
            return;
        }
        name(key);
        append_string(value);
    }
    void optional_text(const char* key, const std::optional<std::string>& value) {
        if (value) return text(key, *value);
        name(key);
        out_ += "null";
    }
    void flag(const char* key, bool value) {
        name(key);
        out_ += value ? "true" : "false";
    }
    void number(const char* key, double value) {
        name(key);
        out_ += format_double(value);
    }
    void count(const char* key, std::uint32_t value) {
        name(key);
        out_ += std::to_string(value);
    }

    const std::string& finish() {
        out_ += '}';
        return error_;
    }

private:
    void name(const char* key) {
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
    w.text("url", config.url);
    w.flag("hide_title_bar", config.hide_title_bar);
    w.flag("hide_window_decorations", config.hide_window_decorations);
    w.flag("fullscreen", config.fullscreen);
    w.flag("maximize", config.maximize);
    w.number("width", config.width);
    w.number("height", config.height);
    w.flag("resizable", config.resizable);
    w.text("url_type", config.url_type);
    w.flag("always_on_top", config.always_on_top);
    w.flag("dark_mode", config.dark_mode);
    w.flag("disabled_web_shortcuts", config.disabled_web_shortcuts);
    w.text("activation_shortcut", config.activation_shortcut);
    w.flag("hide_on_close", config.hide_on_close);
    w.flag("incognito", config.incognito);
    w.optional_text("title", config.title);
    w.flag("enable_wasm", config.enable_wasm);
    w.flag("enable_drag_drop", config.enable_drag_drop);
    w.flag("new_window", config.new_window);
    w.flag("start_to_tray", config.start_to_tray);
    w.flag("force_internal_navigation", config.force_internal_navigation);
    w.text("internal_url_regex", config.internal_url_regex);
    w.flag("enable_find", config.enable_find);
    w.count("zoom", config.zoom);
    w.number("min_width", config.min_width);
    w.number("min_height", config.min_height);
    w.flag("ignore_certificate_errors", config.ignore_certificate_errors);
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
