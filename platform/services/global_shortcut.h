// System-wide keyboard shortcuts: X11 key grabs on the root window, watched by a thread of their
// own with its own display connection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/gtk/app.h"
#include "platform/core/result.h"

namespace platform {

namespace modifiers {
inline constexpr std::uint32_t alt = 1;
inline constexpr std::uint32_t control = 2;
inline constexpr std::uint32_t shift = 4;
inline constexpr std::uint32_t super = 8;
}  // namespace modifiers

// The keys a shortcut can name, by their position on a US keyboard. The ranges are contiguous.
// clang-format off
enum class Key : std::uint16_t {
    KeyA, KeyZ = KeyA + 25,
    Digit0, Digit9 = Digit0 + 9,
    F1, F24 = F1 + 23,
    Numpad0, Numpad9 = Numpad0 + 9,
    Backquote, Backslash, BracketLeft, BracketRight, Comma, Equal, Minus, Period, Quote, Semicolon, Slash,
    Pause, Backspace, CapsLock, Enter, Space, Tab, Delete, End, Home, Insert, PageDown, PageUp, PrintScreen,
    ScrollLock, ArrowDown, ArrowLeft, ArrowRight, ArrowUp, NumLock,
    NumpadAdd, NumpadDecimal, NumpadDivide, NumpadEnter, NumpadEqual, NumpadMultiply, NumpadSubtract,
    Escape, AudioVolumeDown, AudioVolumeUp, AudioVolumeMute,
    MediaPlay, MediaPause, MediaPlayPause, MediaStop, MediaTrackNext, MediaTrackPrevious,
};
// clang-format on

inline Key key_offset(Key first, int n) { return Key(static_cast<int>(first) + n); }

// A modifier set and a key, with the identifier derived from both.
struct Shortcut {
    std::uint32_t modifiers = 0;
    Key key = Key::KeyA;
    std::uint32_t id = 0;
    bool operator==(const Shortcut&) const = default;
};

Shortcut make_shortcut(std::uint32_t modifier_set, Key key);

// "Control+Shift+KeyK": for messages.
std::string describe(const Shortcut& shortcut);

enum class ShortcutState { Pressed, Released };

// Called on the service's thread for every press and release of a registered shortcut.
using ShortcutHandler = std::function<void(App& app, const Shortcut& shortcut, ShortcutState state)>;

// The service; it connects to the X server when the first shortcut is registered.
Service global_shortcut_service(ShortcutHandler handler);

// Grabs the shortcut, with and without Caps Lock and Num Lock. Fails without the service, without
// an X11 display (a Wayland session), for a key the keyboard lacks, or when another client holds
// the grab.
Result<void> register_shortcut(App& app, const Shortcut& shortcut);

}  // namespace platform
