// The process-wide badge counter and the four badge commands.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/result.h"

namespace quab {

inline constexpr std::int64_t MAX_BADGE_COUNT = 99999;
inline constexpr std::size_t MAX_BADGE_LABEL_CHARS = 16;

// Follows the last badge command, not what the badge shows; 0 at start.
extern std::atomic<std::int64_t> badge_counter;

// Sets the main window's badge count, or removes the badge for none. Returns nullopt when there is no
// main window, else the window operation's result.
using MainWindowBadge = std::function<std::optional<platform::Result<void>>(std::optional<std::int64_t>)>;

// A count in 1..MAX_BADGE_COUNT is shown; anything else removes the badge.
platform::Result<void> apply_badge_count(const MainWindowBadge& badge, std::optional<std::int64_t> count);
// A label that reads as a signed 64-bit integer is shown as that number; anything else removes the badge.
platform::Result<void> apply_badge_label(const MainWindowBadge& badge, std::optional<std::string> label);

platform::Result<void> increment_dock_badge(const MainWindowBadge& badge);
platform::Result<void> set_dock_badge(const MainWindowBadge& badge, std::optional<std::int64_t> count);
platform::Result<void> set_dock_badge_label(const MainWindowBadge& badge, std::optional<std::string> label);
platform::Result<void> clear_dock_badge(const MainWindowBadge& badge);

}  // namespace quab
