// The shell's handlers on real windows: the show-or-hide toggle, tray events, the debounced
// activation shortcut and the second launch.
#include <gtest/gtest.h>

#include "src/app/second_launch.h"
#include "src/app/shortcut.h"
#include "src/app/tray.h"
#include "tests/integration/support/harness.h"
#include "tests/support/loopback_server.h"

namespace quab_test {
namespace {

// The query string carries the whole response: the percent-encoded body decodes to <!doctype
// html><body>hello</body>, served with the given type.
const char* page = "/text?type=text/html&body=%3C!doctype%20html%3E%3Cbody%3Ehello%3C/body%3E";

// A query that fails reads the same as a hidden window, so a true result also proves that the
// query worked.
bool visible(platform::Window& window) {
    auto answer = window.is_visible();
    return answer && *answer;
}

// Some tests count app().windows() or look windows up by label, so none may be left over from the
// test before. TearDown runs before the fixture's members are destroyed, so the windows close
// while the server they loaded from still exists.
class AppShell : public testing::Test {
protected:
    void TearDown() override { close_all_windows(); }
    LoopbackServer server;
};

TEST_F(AppShell, ToggleHidesAVisibleMainWindowAndShowsAHiddenOne) {
    auto main = open_window("quab", server.url(page));
    quab::toggle_main_window(app(), false);
    EXPECT_FALSE(visible(main));
    quab::toggle_main_window(app(), false);
    EXPECT_TRUE(visible(main));
}

TEST_F(AppShell, HandlersLeaveOtherWindowsAloneWhenThereIsNoMainWindow) {
    // The label begins like the main window's, but only the exact label "quab" counts as the main
    // window.
    auto other = open_window("quab-7", server.url(page));
    quab::toggle_main_window(app(), false);
    quab::handle_tray_menu_event(false, app(), "show_app");
    quab::handle_tray_menu_event(false, app(), "hide_app");
    quab::handle_second_launch(false, app(), {"quab"}, "/");
    EXPECT_TRUE(visible(other));
    EXPECT_EQ(app().windows().size(), 1u);
}

TEST_F(AppShell, OnlyALeftClickOnTheTrayIconToggles) {
    using platform::MouseButton;
    using platform::MouseButtonState;
    using platform::TrayIconEventKind;
    // The toggles field says whether the event must flip the visibility of the main window.
    struct Case {
        TrayIconEventKind kind;
        MouseButton button;
        MouseButtonState state;
        bool toggles;
    };
    // Press and release of the left button are separate events and each one toggles. The rows
    // after them change the button or the event kind, and either change is enough to have the
    // event ignored.
    const Case cases[] = {
        {TrayIconEventKind::Click, MouseButton::Left, MouseButtonState::Down, true},
        {TrayIconEventKind::Click, MouseButton::Left, MouseButtonState::Up, true},
        {TrayIconEventKind::Click, MouseButton::Right, MouseButtonState::Up, false},
        {TrayIconEventKind::Click, MouseButton::Middle, MouseButtonState::Up, false},
        {TrayIconEventKind::DoubleClick, MouseButton::Left, MouseButtonState::Up, false},
        {TrayIconEventKind::Enter, MouseButton::Left, MouseButtonState::Up, false},
        {TrayIconEventKind::Move, MouseButton::Left, MouseButtonState::Up, false},
        {TrayIconEventKind::Leave, MouseButton::Left, MouseButtonState::Up, false},
    };
    auto main = open_window("quab", server.url(page));
    // Each round starts from a shown window, so an event that toggles must leave it hidden and an
    // ignored one must leave it visible.
    for (const auto& c : cases) {
        (void)main.show();
        platform::TrayIconEvent event;
        event.kind = c.kind;
        event.button = c.button;
        event.button_state = c.state;
        quab::handle_tray_icon_event(false, app(), event);
        EXPECT_EQ(visible(main), !c.toggles) << int(c.kind) << " " << int(c.button) << " " << int(c.state);
    }
}

TEST_F(AppShell, TrayMenuShowsTheMainWindowOpensWindowsAndIgnoresUnknownItems) {
    auto main = open_window("quab", server.url(page));
    (void)main.hide();
    // Near misses of "show_app" in case, length and trailing space: the window starts hidden, so
    // an item matched too loosely would show it.
    for (const char* unknown : {"Show", "show", "show_app ", "exit", ""}) {
        quab::handle_tray_menu_event(false, app(), unknown);
        EXPECT_FALSE(visible(main)) << unknown;
    }
    quab::handle_tray_menu_event(false, app(), "show_app");
    EXPECT_TRUE(visible(main));
    // "New Window" does not need the main window, nor touch it.
    (void)main.hide();
    quab::handle_tray_menu_event(false, app(), "new_window");
    auto added = app().get_window("quab-1");
    ASSERT_TRUE(added);
    EXPECT_TRUE(visible(*added));
    EXPECT_FALSE(visible(main));
}

TEST_F(AppShell, ActivationShortcutIsDebouncedAndOnlyTheConfiguredOneToggles) {
    auto main = open_window("quab", server.url(page));
    auto configured = *quab::parse_shortcut("Ctrl+Shift+K");
    auto other = *quab::parse_shortcut("Ctrl+K");
    // The trigger time starts at now, which puts the first press inside the debounce interval. The
    // handler shares this object, so the test can read when an event was last accepted.
    auto last = std::make_shared<quab::LastTrigger>(std::chrono::steady_clock::now());
    auto fire = [&](const platform::Shortcut& shortcut, platform::ShortcutState state) {
        quab::handle_activation_shortcut(last, configured, false, app(), shortcut, state);
    };

    fire(configured, platform::ShortcutState::Pressed);  // right after set-up: ignored
    EXPECT_TRUE(visible(main));
    // This wait outlasts the debounce interval, so the next event is accepted.
    run_for(310ms);
    auto before = last->time;
    fire(other, platform::ShortcutState::Pressed);  // accepted, moves the trigger, toggles nothing
    EXPECT_TRUE(visible(main));
    EXPECT_GT(last->time, before);
    fire(configured, platform::ShortcutState::Pressed);  // too soon after the other one
    EXPECT_TRUE(visible(main));
    run_for(310ms);
    fire(configured, platform::ShortcutState::Released);  // a release counts like a press
    EXPECT_FALSE(visible(main));
    // The release just accepted became the last trigger, so the press that follows at once falls
    // inside the interval again.
    before = last->time;
    fire(configured, platform::ShortcutState::Pressed);
    EXPECT_FALSE(visible(main));
    EXPECT_EQ(last->time, before);  // an ignored event keeps the trigger time
}

TEST_F(AppShell, SecondLaunchBringsTheMainWindowBackOrOpensAnother) {
    auto main = open_window("quab", server.url(page));
    (void)main.hide();
    quab::handle_second_launch(false, app(), {"/usr/bin/quab", "--x"}, "/tmp");
    EXPECT_TRUE(visible(main));
    EXPECT_EQ(app().windows().size(), 1u);
    // With the first argument true, a launch opens a window even though the main one is there. The
    // empty argument list and directory do no harm, and the labels count up: quab, quab-1 and
    // quab-2 make three windows.
    quab::handle_second_launch(true, app(), {}, "");
    quab::handle_second_launch(true, app(), {}, "");
    EXPECT_TRUE(app().get_window("quab-1"));
    EXPECT_TRUE(app().get_window("quab-2"));
    EXPECT_EQ(app().windows().size(), 3u);
}

}  // namespace
}  // namespace quab_test
