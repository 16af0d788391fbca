// Window labels: the main window's, with its lookup, and the additional windows' "quab-{n}".
#pragma once

#include <optional>
#include <string>

#include "src/app/state.h"
#include "platform/gtk/app.h"

namespace quab {

inline constexpr const char* main_window_label = "quab";

// The main window, while it is open.
inline std::optional<platform::Window> main_window(const platform::App& app) {
    return app.get_window(main_window_label);
}

// The label of one more window, its number taken from the counter whether or not the window is built.
std::string next_window_label(MultiWindowState& state);

}  // namespace quab
