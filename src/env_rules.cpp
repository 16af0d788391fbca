#include "src/env_rules.h"

#include <array>
#include <cstdlib>

#include "src/util/text.h"

namespace quab {

namespace {

class ProcessEnvironment final : public Environment {
public:
    std::optional<std::string> get(const char* name) const override {
        const char* value = std::getenv(name);
        if (!value || !is_valid_utf8(value)) return std::nullopt;
        return std::string(value);
    }
    void set(const char* name, const std::string& value) override { ::setenv(name, value.c_str(), 1); }
    void unset(const char* name) override { ::unsetenv(name); }
};

constexpr const char* dmabuf_renderer = "WEBKIT_DISABLE_DMABUF_RENDERER";
constexpr const char* compositing_mode = "WEBKIT_DISABLE_COMPOSITING_MODE";

// One of the words of a desktop list such as "niri:GNOME" is "niri". Pieces are
// compared as they stand: a tab or a suffix makes another name.
bool names_niri(std::string_view value) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] != ':' && value[i] != ';' && value[i] != ',' && value[i] != ' ') continue;
        if (ascii_lower(value.substr(start, i - start)) == "niri") return true;
        start = i + 1;
    }
    return false;
}

bool runs_on_niri(const Environment& env) {
    if (is_set_and_nonblank(env.get("NIRI_SOCKET"))) return true;
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION"}) {
        auto value = env.get(name);
        if (value && names_niri(*value)) return true;
    }
    return false;
}

// A value the user gave, even an empty one, is kept.
void apply_safe_mode(Environment& env) {
    for (const char* name : {dmabuf_renderer, compositing_mode})
        if (!env.get(name)) env.set(name, "1");
}

}  // namespace

Environment& process_environment() {
    static ProcessEnvironment environment;  // stateless: every call goes to the process
    return environment;
}

bool is_set_and_nonblank(const std::optional<std::string>& value) { return value && !trim(*value).empty(); }

bool is_false_like(std::string_view value) {
    static constexpr std::array<std::string_view, 6> words{"0", "false", "off", "no", "native", "disabled"};
    const std::string lowered = ascii_lower(trim(value));
    for (auto word : words)
        if (lowered == word) return true;
    return false;
}

bool apply_display_rule(Environment& env) {
    auto backend = env.get("GDK_BACKEND");
    auto wayland = env.get("WAYLAND_DISPLAY");
    auto display = env.get("DISPLAY");
    if (is_set_and_nonblank(backend) || !is_set_and_nonblank(wayland) || is_set_and_nonblank(display)) return false;
    env.set("GDK_BACKEND", "wayland");
    return true;
}

void apply_webkit_rule(Environment& env) {
    auto safe_mode = env.get("QUAB_LINUX_WEBKIT_SAFE_MODE");
    if (safe_mode && is_false_like(*safe_mode)) {
        env.unset(dmabuf_renderer);
        env.unset(compositing_mode);
        return;
    }
    // An explicit request wins over the desktop; only an unset or blank one asks it.
    if (is_set_and_nonblank(safe_mode) || !runs_on_niri(env)) apply_safe_mode(env);
}

}  // namespace quab
