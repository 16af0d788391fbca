// The activation shortcut: its text syntax and the debounced show-or-hide it triggers.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/gtk/app.h"
#include "platform/services/global_shortcut.h"
#include "platform/core/result.h"

namespace quab {

// "Ctrl+Shift+K": modifiers then one key, joined by "+", names in any letter case.
platform::Result<platform::Shortcut> parse_shortcut(std::string_view text);

using MonotonicTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::milliseconds shortcut_debounce{300};

// The time of the last accepted shortcut event, shared by the setup hook and the handler.
struct LastTrigger {
    std::mutex mutex;
    MonotonicTime time;
    explicit LastTrigger(MonotonicTime start) : time(start) {}
};

// Whether an event at now lies at least the debounce interval after last (none when last is later).
bool past_debounce(MonotonicTime last, MonotonicTime now);

void handle_activation_shortcut(const std::shared_ptr<LastTrigger>& last_trigger, const platform::Shortcut& configured,
                                bool fullscreen, platform::App& app, const platform::Shortcut& fired,
                                platform::ShortcutState state);

}  // namespace quab
