/*
 * Turns a text such as "Ctrl+Shift+K" into a platform shortcut, and toggles the main window when
 * that shortcut fires. Parsing rests on two lookup tables, one for modifiers and one for keys,
 * built on first use and constant afterwards. Failures come back as results whose message quotes
 * the text or the name. The firing side works on a LastTrigger shared with its caller: under its
 * mutex an event is held against the debounce interval, then recorded, then compared with the
 * configured shortcut.
 */
#include "src/app/shortcut.h"

#include <map>
#include <string>
#include <vector>

#include "src/app/tray.h"
#include "src/util/text.h"

namespace quab {

namespace {

using platform::Key;

// Several spellings share one bit: the "CommandOrControl" family stands for Control here, while
// plain "Command" or "Cmd" stands for Super.
const std::map<std::string, std::uint32_t>& modifier_names() {
    static const std::map<std::string, std::uint32_t> names = {
        {"ALT", platform::modifiers::alt},
        {"OPTION", platform::modifiers::alt},
        {"CONTROL", platform::modifiers::control},
        {"CTRL", platform::modifiers::control},
        {"SUPER", platform::modifiers::super},
        {"COMMAND", platform::modifiers::super},
        {"CMD", platform::modifiers::super},
        {"SHIFT", platform::modifiers::shift},
        {"COMMANDORCONTROL", platform::modifiers::control},
        {"COMMANDORCTRL", platform::modifiers::control},
        {"CMDORCTRL", platform::modifiers::control},
        {"CMDORCONTROL", platform::modifiers::control},
    };
    return names;
}

// The lambda fills the map once, at the first call. New names must be added in upper case, because
// parse_key upper-cases what it looks up.
const std::map<std::string, Key>& key_names() {
    static const std::map<std::string, Key> names = [] {
        std::map<std::string, Key> out;
        for (int i = 0; i < 26; ++i) {
            std::string letter(1, char('A' + i));
            out["KEY" + letter] = out[letter] = platform::key_offset(Key::KeyA, i);
        }
        for (int i = 0; i < 10; ++i) {
            std::string digit = std::to_string(i);
            // Digit row and numeric pad stay distinct: "5" and "DIGIT5" name the one, "NUMPAD5"
            // and "NUM5" the other.
            out["DIGIT" + digit] = out[digit] = platform::key_offset(Key::Digit0, i);
            out["NUMPAD" + digit] = out["NUM" + digit] = platform::key_offset(Key::Numpad0, i);
        }
        for (int i = 0; i < 24; ++i) out["F" + std::to_string(i + 1)] = platform::key_offset(Key::F1, i);
        // No alias is "+", because parse_shortcut splits at that character; the pad's plus key
        // goes by names such as "NumAdd".
        const std::pair<std::vector<const char*>, Key> named[] = {
            {{"BACKQUOTE", "`"}, Key::Backquote},
            {{"BACKSLASH", "\\"}, Key::Backslash},
            {{"BRACKETLEFT", "["}, Key::BracketLeft},
            {{"BRACKETRIGHT", "]"}, Key::BracketRight},
            {{"COMMA", ","}, Key::Comma},
            {{"EQUAL", "="}, Key::Equal},
            {{"MINUS", "-"}, Key::Minus},
            {{"PERIOD", "."}, Key::Period},
            {{"QUOTE", "'"}, Key::Quote},
            {{"SEMICOLON", ";"}, Key::Semicolon},
            {{"SLASH", "/"}, Key::Slash},
            {{"PAUSE", "PAUSEBREAK"}, Key::Pause},
            {{"BACKSPACE"}, Key::Backspace},
            {{"CAPSLOCK"}, Key::CapsLock},
            {{"ENTER"}, Key::Enter},
            {{"SPACE"}, Key::Space},
            {{"TAB"}, Key::Tab},
            {{"DELETE"}, Key::Delete},
            {{"END"}, Key::End},
            {{"HOME"}, Key::Home},
            {{"INSERT"}, Key::Insert},
            {{"PAGEDOWN"}, Key::PageDown},
            {{"PAGEUP"}, Key::PageUp},
            {{"PRINTSCREEN"}, Key::PrintScreen},
            {{"SCROLLLOCK"}, Key::ScrollLock},
            {{"ARROWDOWN", "DOWN"}, Key::ArrowDown},
            {{"ARROWLEFT", "LEFT"}, Key::ArrowLeft},
            {{"ARROWRIGHT", "RIGHT"}, Key::ArrowRight},
            {{"ARROWUP", "UP"}, Key::ArrowUp},
            {{"NUMLOCK"}, Key::NumLock},
            {{"NUMPADADD", "NUMADD", "NUMPADPLUS", "NUMPLUS"}, Key::NumpadAdd},
            {{"NUMPADDECIMAL", "NUMDECIMAL"}, Key::NumpadDecimal},
            {{"NUMPADDIVIDE", "NUMDIVIDE"}, Key::NumpadDivide},
            {{"NUMPADENTER", "NUMENTER"}, Key::NumpadEnter},
            {{"NUMPADEQUAL", "NUMEQUAL"}, Key::NumpadEqual},
            {{"NUMPADMULTIPLY", "NUMMULTIPLY"}, Key::NumpadMultiply},
            {{"NUMPADSUBTRACT", "NUMSUBTRACT"}, Key::NumpadSubtract},
            {{"ESCAPE", "ESC"}, Key::Escape},
            {{"AUDIOVOLUMEDOWN", "VOLUMEDOWN"}, Key::AudioVolumeDown},
            {{"AUDIOVOLUMEUP", "VOLUMEUP"}, Key::AudioVolumeUp},
            {{"AUDIOVOLUMEMUTE", "VOLUMEMUTE"}, Key::AudioVolumeMute},
            {{"MEDIAPLAY"}, Key::MediaPlay},
            {{"MEDIAPAUSE"}, Key::MediaPause},
            {{"MEDIAPLAYPAUSE"}, Key::MediaPlayPause},
            {{"MEDIASTOP"}, Key::MediaStop},
            {{"MEDIATRACKNEXT"}, Key::MediaTrackNext},
            {{"MEDIATRACKPREV", "MEDIATRACKPREVIOUS"}, Key::MediaTrackPrevious},
        };
        for (const auto& [aliases, key] : named)
            for (const char* alias : aliases) out[alias] = key;
        return out;
    }();
    return names;
}

platform::Result<Key> parse_key(std::string_view name) {
    auto it = key_names().find(ascii_upper(name));
    if (it == key_names().end()) return platform::fail("unknown key \"" + std::string(name) + "\"");
    return it->second;
}

}  // namespace

platform::Result<platform::Shortcut> parse_shortcut(std::string_view text) {
    // Without a "+" the whole text must be a key name. A lone "Shift" therefore fails as an
    // unknown key, since the modifier table is not asked.
    if (text.find('+') == std::string_view::npos) {
        auto key = parse_key(text);
        if (!key) return platform::Err{key.error()};
        return platform::make_shortcut(0, *key);
    }
    std::uint32_t modifier_set = 0;
    std::optional<Key> key;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('+', start);
        // In "Ctrl+Shift+K" the separators lie at 4 and 10, which gives "Ctrl", "Shift" and "K".
        // For the last piece end is npos, and as a length that takes the rest.
        std::string_view piece = trim(text.substr(start, end == std::string_view::npos ? end : end - start));
        // Catches doubled, leading and trailing separators: "Ctrl+" ends in an empty piece.
        if (piece.empty()) return platform::fail("empty key or modifier name in \"" + std::string(text) + "\"");
        // Tested before the piece is looked up, so "K+Ctrl" and "K+L" are both refused.
        if (key) return platform::fail("\"" + std::string(text) + "\" must end with its one key, after the modifiers");
        if (auto modifier = modifier_names().find(ascii_upper(piece)); modifier != modifier_names().end()) {
            // A repeated modifier changes nothing: "Ctrl+Control+K" equals "Ctrl+K".
            modifier_set |= modifier->second;
        } else {
            auto parsed = parse_key(piece);
            if (!parsed) return platform::Err{parsed.error()};
            key = *parsed;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (!key) return platform::fail("\"" + std::string(text) + "\" names modifiers but no key");
    return platform::make_shortcut(modifier_set, *key);
}

bool past_debounce(MonotonicTime last, MonotonicTime now) {
    // A last time in the future counts as no time elapsed. The bound is inclusive: 299 ms is
    // refused, 300 ms passes.
    auto elapsed = now > last ? now - last : MonotonicTime::duration::zero();
    return elapsed >= shortcut_debounce;
}

void handle_activation_shortcut(const std::shared_ptr<LastTrigger>& last_trigger, const platform::Shortcut& configured,
                                bool fullscreen, platform::App& app, const platform::Shortcut& fired,
                                platform::ShortcutState) {
    // Held across the toggle, so overlapping events are debounced against each other.
    std::lock_guard lock(last_trigger->mutex);
    if (!past_debounce(last_trigger->time, std::chrono::steady_clock::now())) return;
    // Recorded before the comparison, so a different shortcut also starts a new interval. Refused
    // events leave the time alone and thus do not prolong the wait.
    last_trigger->time = std::chrono::steady_clock::now();
    if (fired == configured) toggle_main_window(app, fullscreen);
}

}  // namespace quab
