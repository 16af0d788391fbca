// The site configuration: the records read from the embedded quab.json text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/result.h"

namespace quab {

// One value per platform; the running platform's value is used.
template <class T>
struct PlatformSpecific {
    T macos{};
    T linux{};
    T windows{};
};

// The settings of a window; `window_fields` says how each is read and written.
struct WindowConfig {
    std::string url;
    bool hide_title_bar = false;
    bool hide_window_decorations = false;
    bool fullscreen = false;
    bool maximize = false;
    double width = 0;
    double height = 0;
    bool resizable = false;
    std::string url_type;
    bool always_on_top = false;
    bool dark_mode = false;
    bool disabled_web_shortcuts = false;
    std::string activation_shortcut;
    bool hide_on_close = false;
    bool incognito = false;
    std::optional<std::string> title;
    bool enable_wasm = false;
    bool enable_drag_drop = false;
    bool new_window = false;
    bool start_to_tray = false;
    bool force_internal_navigation = false;
    std::string internal_url_regex;
    bool enable_find = false;
    std::uint32_t zoom = 100;
    double min_width = 0;
    double min_height = 0;
    bool ignore_certificate_errors = false;
};

// How the reader treats a field that is not given.
struct FieldRule {
    bool required;          // object form: missing is an error
    bool default_in_array;  // array form: may be left out at the end
};

inline constexpr FieldRule required_field{true, false};
inline constexpr FieldRule defaulted_field{false, true};
// Absent from an object means none, but an array must still hold it.
inline constexpr FieldRule nullable_field{false, false};

// One field of a record: its key, its rule and the member it fills.
template <class Record, class... Types>
struct RecordField {
    std::string_view key;
    FieldRule rule;
    std::variant<Types Record::*...> member;
};

using WindowField = RecordField<WindowConfig, bool, std::string, std::optional<std::string>, double, std::uint32_t>;

// The window settings in the order of the array form and of the page configuration object.
inline constexpr auto window_fields = std::to_array<WindowField>({
    {"url", required_field, &WindowConfig::url},
    {"hide_title_bar", required_field, &WindowConfig::hide_title_bar},
    {"hide_window_decorations", defaulted_field, &WindowConfig::hide_window_decorations},
    {"fullscreen", required_field, &WindowConfig::fullscreen},
    {"maximize", required_field, &WindowConfig::maximize},
    {"width", required_field, &WindowConfig::width},
    {"height", required_field, &WindowConfig::height},
    {"resizable", required_field, &WindowConfig::resizable},
    {"url_type", required_field, &WindowConfig::url_type},
    {"always_on_top", required_field, &WindowConfig::always_on_top},
    {"dark_mode", required_field, &WindowConfig::dark_mode},
    {"disabled_web_shortcuts", required_field, &WindowConfig::disabled_web_shortcuts},
    {"activation_shortcut", required_field, &WindowConfig::activation_shortcut},
    {"hide_on_close", required_field, &WindowConfig::hide_on_close},
    {"incognito", required_field, &WindowConfig::incognito},
    {"title", nullable_field, &WindowConfig::title},
    {"enable_wasm", required_field, &WindowConfig::enable_wasm},
    {"enable_drag_drop", required_field, &WindowConfig::enable_drag_drop},
    {"new_window", defaulted_field, &WindowConfig::new_window},
    {"start_to_tray", required_field, &WindowConfig::start_to_tray},
    {"force_internal_navigation", defaulted_field, &WindowConfig::force_internal_navigation},
    {"internal_url_regex", defaulted_field, &WindowConfig::internal_url_regex},
    {"enable_find", defaulted_field, &WindowConfig::enable_find},
    {"zoom", defaulted_field, &WindowConfig::zoom},
    {"min_width", defaulted_field, &WindowConfig::min_width},
    {"min_height", defaulted_field, &WindowConfig::min_height},
    {"ignore_certificate_errors", defaulted_field, &WindowConfig::ignore_certificate_errors},
});

struct QuabConfig {
    std::vector<WindowConfig> windows;
    PlatformSpecific<std::string> user_agent;
    PlatformSpecific<bool> system_tray;
    std::string system_tray_path;
    std::string proxy_url;
    bool multi_instance = false;
    bool multi_window = false;
};

// A reading error and where reading stopped (1-based line; column counts the
// bytes read on that line).
struct ConfigError {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;
    std::string text() const;  // "<message> at line L column C"
};

// Reads the whole text strictly: exact keys, exact types, nothing after the value.
platform::Result<QuabConfig, ConfigError> read_quab_config(std::string_view text);

}  // namespace quab
