// The site configuration: the records read from the embedded quab.json text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// The settings of a window. The member order is also the key order of the
// page configuration object.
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
