/*
 * Shows a message by evaluating a quoted call to `quabToast` in the window; a failed evaluation is
 * only logged to stderr.
 */
#include "src/page/toast.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace quab {

std::string toast_script(std::string_view message) {
    // Invalid UTF-8 becomes U+FFFD instead of throwing, and non-ASCII is escaped.
    std::string quoted =
        nlohmann::json(std::string(message)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    return "quabToast(" + quoted + ");";
}

void show_toast(platform::Window& window, std::string_view message) {
    if (auto result = window.eval(toast_script(message)); !result)
        std::fprintf(stderr, "[Quab] Failed to show toast: %s\n", result.error().c_str());
}

}  // namespace quab
