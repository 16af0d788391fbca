// Remembered window geometry: restored when a window is built, saved when it closes or on request.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gtk/app.h"

namespace platform {

namespace state_flags {
inline constexpr std::uint32_t size = 1;
inline constexpr std::uint32_t position = 2;
inline constexpr std::uint32_t maximized = 4;
inline constexpr std::uint32_t visible = 8;
inline constexpr std::uint32_t decorations = 16;
inline constexpr std::uint32_t fullscreen = 32;
}  // namespace state_flags

inline constexpr const char* default_state_file = ".window-state.json";

// The service, restoring and saving the aspects in flags, with its state file in the app's
// configuration directory (<config>/<identifier>/).
Service window_state_service(std::uint32_t flags, std::string file_name = default_state_file);

// Saves every open window's state with these flags.
Result<void> save_window_state(App& app, std::uint32_t flags);

}  // namespace platform
