// Environment adjustments made before GTK and WebKit start: the Wayland back-end
// choice and WebKit's safe mode.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quab {

// Process environment access, so that the rules can run against a fake one.
struct Environment {
    virtual ~Environment() = default;
    // nullopt when the variable is unset or its value is not valid UTF-8.
    virtual std::optional<std::string> get(const char* name) const = 0;
    virtual void set(const char* name, const std::string& value) = 0;
    virtual void unset(const char* name) = 0;
};

// getenv, setenv and unsetenv.
Environment& process_environment();

// Present, and not only Unicode white space.
bool is_set_and_nonblank(const std::optional<std::string>& value);

// Trimmed and ASCII-lowered, one of "0", "false", "off", "no", "native", "disabled".
bool is_false_like(std::string_view value);

// GDK_BACKEND becomes "wayland" on a Wayland session without an X display; true when it did.
bool apply_display_rule(Environment& env);

// Sets or removes WEBKIT_DISABLE_DMABUF_RENDERER and WEBKIT_DISABLE_COMPOSITING_MODE.
void apply_webkit_rule(Environment& env);

}  // namespace quab
