#include "src/app/shortcut.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace {

using platform::Key;
namespace mod = platform::modifiers;
using namespace std::chrono_literals;

TEST(ShortcutSyntax, ValidTexts) {
    struct Case {
        const char* text;
        std::uint32_t modifiers;
        Key key;
    };
    const Case cases[] = {
        {"Ctrl+Shift+K", mod::control | mod::shift, platform::key_offset(Key::KeyA, 10)},
        {" ctrl + shift + k ", mod::control | mod::shift, platform::key_offset(Key::KeyA, 10)},
        {"CONTROL+SHIFT+KEYK", mod::control | mod::shift, platform::key_offset(Key::KeyA, 10)},
        {"K", 0, platform::key_offset(Key::KeyA, 10)},
        {"keyz", 0, Key::KeyZ},
        {"Alt+Option+F1", mod::alt, Key::F1},  // a modifier named twice counts once
        {"Super+Command+Cmd+F24", mod::super, Key::F24},
        {"CommandOrControl+0", mod::control, Key::Digit0},
        {"CmdOrCtrl+Digit9", mod::control, Key::Digit9},
        {"CommandOrCtrl+CmdOrControl+Num5", mod::control, platform::key_offset(Key::Numpad0, 5)},
        {"Shift+Numpad9", mod::shift, Key::Numpad9},
        {"Ctrl+`", mod::control, Key::Backquote},
        {"Ctrl+\\", mod::control, Key::Backslash},
        {"Ctrl+[", mod::control, Key::BracketLeft},
        {"Ctrl+]", mod::control, Key::BracketRight},
        {"Ctrl+,", mod::control, Key::Comma},
        {"Ctrl+=", mod::control, Key::Equal},
        {"Ctrl+-", mod::control, Key::Minus},
        {"Ctrl+.", mod::control, Key::Period},
        {"Ctrl+'", mod::control, Key::Quote},
        {"Ctrl+;", mod::control, Key::Semicolon},
        {"Ctrl+/", mod::control, Key::Slash},
        {"PauseBreak", 0, Key::Pause},
        {"Alt+Esc", mod::alt, Key::Escape},
        {"Alt+Down", mod::alt, Key::ArrowDown},
        {"Alt+ArrowLeft", mod::alt, Key::ArrowLeft},
        {"Alt+NumPlus", mod::alt, Key::NumpadAdd},
        {"Alt+NumpadPlus", mod::alt, Key::NumpadAdd},
        {"Alt+NumEnter", mod::alt, Key::NumpadEnter},
        {"VolumeMute", 0, Key::AudioVolumeMute},
        {"AudioVolumeUp", 0, Key::AudioVolumeUp},
        {"MediaTrackPrev", 0, Key::MediaTrackPrevious},
        {"MediaTrackPrevious", 0, Key::MediaTrackPrevious},
        {"Shift+\u3000Space\u00a0", mod::shift, Key::Space},  // pieces lose Unicode white space
    };
    for (const auto& c : cases) {
        auto parsed = quab::parse_shortcut(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, platform::make_shortcut(c.modifiers, c.key)) << c.text;
    }
}

TEST(ShortcutSyntax, NumberedKeyFamilies) {
    struct Family {
        const char* long_prefix;
        const char* short_prefix;
        Key first;
        int count;
        int base;
    };
    const Family families[] = {
        {"Key", "", Key::KeyA, 26, -1},
        {"Digit", "", Key::Digit0, 10, 0},
        {"Numpad", "Num", Key::Numpad0, 10, 0},
        {"F", "F", Key::F1, 24, 1},
    };
    for (const auto& f : families)
        for (int i = 0; i < f.count; ++i) {
            std::string suffix = f.base < 0 ? std::string(1, char('a' + i)) : std::to_string(f.base + i);
            auto expected = platform::make_shortcut(0, platform::key_offset(f.first, i));
            for (const std::string& name : {f.long_prefix + suffix, f.short_prefix + suffix}) {
                auto parsed = quab::parse_shortcut(name);
                EXPECT_TRUE(parsed && *parsed == expected) << name;
            }
        }
}

TEST(ShortcutSyntax, InvalidTexts) {
    const char* cases[] = {
        "",            // nothing
        "Ctrl",        // a modifier alone is no key
        "Ctrl+Shift",  // modifiers without a key
        "K+Ctrl",      // a piece after the key
        "Ctrl+K+L",    // two keys
        "Ctrl++K",     // empty piece
        "Ctrl+K+",     // empty last piece
        "+K",          // empty first piece
        "Ctrl+ +K",    // a piece of white space only
        " K",          // a text without "+" is not trimmed
        "Ctrl+Plus",   // not a key name
        "F25",        "F0", "KeyAA", "Digit10", "Num10", "Hyper+K", "Ctrl+Kè",
    };
    for (const char* text : cases) {
        auto parsed = quab::parse_shortcut(text);
        EXPECT_FALSE(parsed) << "'" << text << "' parsed";
        if (!parsed) {
            EXPECT_FALSE(parsed.error().empty()) << text;
        }
    }
}

TEST(ShortcutSyntax, ErrorTextsSayWhatIsWrong) {
    EXPECT_EQ(quab::parse_shortcut("Ctrl+Q3").error(), "unknown key \"Q3\"");
    EXPECT_EQ(quab::parse_shortcut("Ctrl++K").error(), "empty key or modifier name in \"Ctrl++K\"");
    EXPECT_EQ(quab::parse_shortcut("K+Ctrl").error(), "\"K+Ctrl\" must end with its one key, after the modifiers");
    EXPECT_EQ(quab::parse_shortcut("Ctrl+Shift").error(), "\"Ctrl+Shift\" names modifiers but no key");
}

// The packaging tool checks shortcuts against the same verdicts (tests/e2e/test_cli.py).
TEST(ShortcutSyntax, SharedVerdicts) {
    std::ifstream in(QUAB_FIXTURES_DIR "/shortcuts.json");
    ASSERT_TRUE(in);
    auto fixture = nlohmann::json::parse(in);
    for (const auto& modifier : fixture["modifiers"]) {
        auto text = modifier.get<std::string>() + "+K";
        EXPECT_TRUE(quab::parse_shortcut(text)) << text;
    }
    for (const auto& key : fixture["keys"]) {
        auto text = "Ctrl+" + key.get<std::string>();
        EXPECT_TRUE(quab::parse_shortcut(text)) << text;
    }
    for (const auto& item : fixture["texts"]) {
        auto text = item[0].get<std::string>();
        auto parsed = quab::parse_shortcut(text);
        if (item[1].is_null()) {
            EXPECT_TRUE(parsed) << text << ": " << parsed.error();
        } else {
            ASSERT_FALSE(parsed) << text;
            EXPECT_EQ(parsed.error(), item[1].get<std::string>()) << text;
        }
    }
}

TEST(ShortcutSyntax, EqualityNeedsModifiersKeyAndIdentifier) {
    auto a = *quab::parse_shortcut("Ctrl+Shift+K");
    EXPECT_EQ(a, *quab::parse_shortcut("shift+ctrl+k"));
    EXPECT_NE(a, *quab::parse_shortcut("Ctrl+K"));
    EXPECT_NE(a, *quab::parse_shortcut("Ctrl+Shift+L"));
    EXPECT_NE(a.id, quab::parse_shortcut("Ctrl+Shift+L")->id);
    EXPECT_EQ(platform::describe(a), "Control+Shift+KeyK");
    EXPECT_EQ(platform::describe(*quab::parse_shortcut("Super+Alt+F12")), "Super+Alt+F12");
    EXPECT_EQ(platform::describe(*quab::parse_shortcut("num7")), "Numpad7");
    EXPECT_EQ(platform::describe(*quab::parse_shortcut("MediaTrackPrev")), "MediaTrackPrevious");
}

TEST(ShortcutDebounce, AcceptsFromThreeHundredMilliseconds) {
    const quab::MonotonicTime t0{std::chrono::seconds(100)};
    struct Case {
        std::chrono::nanoseconds after;
        bool accepted;
    };
    const Case cases[] = {
        {0ns, false},  {299ms, false}, {299'999'999ns, false}, {300ms, true},
        {301ms, true}, {5s, true},     {-1s, false},  // a last trigger after now counts as no time at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(quab::past_debounce(t0, t0 + c.after), c.accepted) << c.after.count() << " ns";
}

}  // namespace
