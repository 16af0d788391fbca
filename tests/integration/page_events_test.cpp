// The main events script's keyboard conduct in real webviews: zoom steps and the remembered zoom,
// the shortcut keys and their modifiers, F11, the drag strip, the clipboard keys (trusted presses
// from the X server) and the input-method key filter.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "tests/integration/support/page_tools.h"

namespace quab_test {
namespace {

// Dispatches a synthetic key event; true when a listener prevented its default action.
const char* key_helper = R"((() => {
  window.__key = (type, init, target) => {
    const event = new KeyboardEvent(type, Object.assign({ bubbles: true, cancelable: true }, init));
    (target || document.body).dispatchEvent(event);
    return event.defaultPrevented;
  };
  return true; })())";

// A stand-in for the native window, taken by the page scripts in place of the real handle; the
// test machine has no window manager to honour fullscreen or a move.
const char* native_stand_in = R"(<script>(() => {
  window.__native = { calls: [], full: false };
  const handle = {
    isFullscreen: () => Promise.resolve(window.__native.full),
    setFullscreen: (value) => { window.__native.calls.push(value); window.__native.full = value; return Promise.resolve(); },
    startDragging: () => { window.__native.calls.push('drag'); return Promise.resolve(); },
  };
  pageBridge.currentWindow = () => handle;
})();</script>)";

// Shared fixture for these tests. gtest runs TearDown before the members are destroyed, so the
// windows are closed while the loopback server behind their pages still exists.
class PageEvents : public testing::Test {
protected:
    // Trusted presses go to a display of this test's own.
    PageEvents() { use_private_display(); }
    void TearDown() override { close_all_windows(); }

    // Opens a page around the given body and installs the key helper in it. The hook edits the
    // configuration before the window is created, so settings read at page start are in place.
    // Tests that keep several windows open at once pass a separate label for each.
    platform::Window open(const std::string& body, const std::function<void(quab::QuabConfig&)>& change = {},
                          const std::string& label = "quab") {
        auto config =
            config_for(html_page_url(server, "<!doctype html><html><head></head><body>" + body + "</body></html>"));
        // The default hook is an empty std::function, and calling one of those throws, hence the
        // check.
        if (change) change(config);
        auto window = open_configured(config, label);
        install_in_page(window, key_helper);
        return window;
    }

    // Evaluates a script and folds a failure into a string such as "<message>". A comparison with
    // the expected value then fails and prints the reason. Calls that ignore the result also
    // ignore a script error.
    static nlohmann::json js(platform::Window& window, const std::string& script) {
        auto value = eval(window, script);
        return value ? *value : nlohmann::json("<" + value.error() + ">");
    }

    // Polls for up to 3 seconds, because the page's zoom request reaches the webview some time
    // after the script has run. A failed read counts as not there yet, and the tolerance absorbs
    // rounding in factors such as 0.555.
    static bool wait_zoom(platform::Window& window, double factor) {
        return run_until(
            [&] {
                auto zoom = window.zoom();
                return zoom && std::fabs(*zoom - factor) < 1e-6;
            },
            3s);
    }

    LoopbackServer server;
};

TEST_F(PageEvents, ZoomKeysStepWithinBoundsAndReachTheWebview) {
    struct Case {
        const char* stored;  // nullptr: nothing stored
        const char* key;
        const char* expect_stored;
        double factor;
    };
    // A step is 10 points and the result is held between 30% and 200%. So 25% with "-" gives 15,
    // raised to 30, while 25% with "=" gives 35, which is already in range. A missing or
    // unreadable value counts as 100%, so "abc" with "=" ends at 110%. Fractions survive the step.
    const Case cases[] = {
        {nullptr, "-", "90%", 0.9}, {"200%", "=", "200%", 2.0}, {"30%", "-", "30%", 0.3},
        {"25%", "=", "35%", 0.35},  {"25%", "-", "30%", 0.3},   {"110%", "+", "120%", 1.2},
        {"150%", "0", "100%", 1.0}, {"abc", "=", "110%", 1.1},  {"45.5%", "=", "55.5%", 0.555},
    };
    auto window = open("<p>zoom</p>");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(none)") + " " + c.key);
        // No case expects 0.5, so a match below has to come from this key press and not from the
        // case before. It also shows that a press at a bound, such as 200% with "=", still sends
        // the zoom to the webview.
        ASSERT_TRUE(window.set_zoom(0.5));
        // All cases share one page and its storage, so a case without a stored value has to remove
        // what the previous one left.
        js(window, c.stored ? "localStorage.setItem('htmlZoom', " + js_text(c.stored) + ")"
                            : "localStorage.removeItem('htmlZoom')");
        EXPECT_EQ(js(window, "__key('keyup', { key: " + js_text(c.key) + ", ctrlKey: true })"), true);
        // dispatchEvent runs the listeners before it returns, so the stored text can be read at
        // once. Only the native zoom needs polling.
        EXPECT_EQ(js(window, "localStorage.getItem('htmlZoom')"), c.expect_stored);
        EXPECT_TRUE(wait_zoom(window, c.factor)) << "native zoom " << *window.zoom();
    }
}

TEST_F(PageEvents, StoredZoomWinsOverTheConfiguredOne) {
    struct Case {
        unsigned configured;
        const char* stored_before;  // set by the previous page of the same site; nullptr: none
        nlohmann::json expect_stored;
        double factor;
    };
    // A configured zoom of 100 or 0 stores nothing. With 150 and no stored value, "150%" is
    // written and applied. A stored "150%" beats a configured 120, and an unreadable "big" becomes
    // 100% instead of falling back to the 120.
    const Case cases[] = {
        {100, nullptr, nullptr, 1.0}, {0, nullptr, nullptr, 1.0}, {150, nullptr, "150%", 1.5},
        {120, "150%", "150%", 1.5},   {120, "big", "100%", 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        auto window = open("<p>zoom</p>", [&](quab::QuabConfig& config) { config.windows[0].zoom = c.configured; });
        // Opening the window has already run the page once with this configuration, which may have
        // stored a zoom. The storage is therefore set after that load and before the reload under
        // test.
        js(window, c.stored_before ? "localStorage.setItem('htmlZoom', " + js_text(c.stored_before) + ")"
                                   : "localStorage.removeItem('htmlZoom')");
        ASSERT_TRUE(window.set_zoom(0.5));
        // A reload applies the default again, from the state the case starts with.
        js(window, "location.reload()");
        // The helper lives on the old document's window object and a reload does not bring it
        // back. Its absence shows that the new document is there; without this wait, the load
        // check could be satisfied by the old page.
        run_until([&] { return js(window, "typeof __key") == "undefined"; }, 5s);
        ASSERT_TRUE(wait_loaded(window));
        EXPECT_EQ(js(window, "localStorage.getItem('htmlZoom')"), c.expect_stored);
        if (!c.expect_stored.is_null()) EXPECT_TRUE(wait_zoom(window, c.factor)) << *window.zoom();
        else {
            // There is no event to wait for when nothing should happen, so a late zoom gets 200 ms
            // to show itself. The exact comparison works because 0.5 has an exact binary form.
            run_for(200ms);
            EXPECT_EQ(*window.zoom(), 0.5) << "nothing is applied without a stored or configured zoom";
        }
        // The next pass opens its window under the same default label, so this one has to go
        // first.
        close_all_windows();
    }
}

TEST_F(PageEvents, ShortcutsNeedThePlatformModifierAndCanBeDisabled) {
    struct Case {
        const char* variant;
        const char* key;
        bool ctrl, meta, shift;
        bool handled;
    };
    // "toString" is a name that JavaScript objects inherit, so a plain lookup in a shortcut table
    // would find something for it; the row expects it to count as no shortcut. The handled rows
    // use only ArrowUp, which scrolls, so the page stays loaded for the rows that follow.
    const Case cases[] = {
        {"linux", "ArrowUp", true, false, false, true},
        {"linux", "ArrowUp", false, true, false, false},
        {"linux", "ArrowUp", true, false, true, true},  // other modifiers play no part
        {"linux", "ArrowUp", false, false, false, false},
        {"linux", "R", true, false, true, false},  // Shift makes the capital, which has no entry
        {"linux", "x", true, false, false, false},
        {"linux", "toString", true, false, false, false},
        {"mac", "ArrowUp", true, false, false, false},
        {"mac", "ArrowUp", false, true, false, true},
        {"disabled", "ArrowUp", true, false, false, false},
        {"disabled", "ArrowUp", false, true, false, false},
    };
    // The three variants stay open side by side, because user agent and shortcut setting are fixed
    // when a window is opened. Each case then picks its window by name.
    std::map<std::string, platform::Window> windows;
    for (std::string variant : {"linux", "mac", "disabled"}) {
        windows.emplace(variant, open(
                                     "<p>keys</p>",
                                     [&](quab::QuabConfig& config) {
                                         // The tests run with the Linux user agent entry, so
                                         // putting the macOS string there makes the page scripts
                                         // take the Mac branch, where Meta replaces Ctrl.
                                         if (variant == "mac") config.user_agent.linux = config.user_agent.macos;
                                         if (variant == "disabled") config.windows[0].disabled_web_shortcuts = true;
                                     },
                                     "quab-" + variant));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " " + c.key + (c.ctrl ? " ctrl" : "") + (c.meta ? " meta" : "") +
                     (c.shift ? " shift" : ""));
        auto& window = windows.at(c.variant);
        std::string init = "{ key: " + js_text(c.key) + ", ctrlKey: " + (c.ctrl ? "true" : "false") +
                           ", metaKey: " + (c.meta ? "true" : "false") + ", shiftKey: " + (c.shift ? "true" : "false") +
                           " }";
        EXPECT_EQ(js(window, "__key('keyup', " + init + ")"), c.handled);
    }
}

TEST_F(PageEvents, ShortcutActionsMoveHistoryScrollAndReload) {
    auto window = open("<div style='height:5000px'>tall</div>");
    std::string first = current_url(window);
    js(window, "__key('keyup', { key: 'ArrowDown', ctrlKey: true })");
    // The end position depends on the window height, so only a loose lower bound is checked. With
    // a viewport of 800 pixels, the bottom of this page would be at about 4200.
    EXPECT_GT(js(window, "window.scrollY").get<double>(), 1000);
    js(window, "__key('keyup', { key: 'ArrowUp', ctrlKey: true })");
    EXPECT_EQ(js(window, "window.scrollY"), 0);

    std::string second = html_page_url(server, "<p>second</p>");
    js(window, "location.href = " + js_text(second));
    ASSERT_TRUE(wait_for_url(window, second));
    // The key helper is lost with each navigation, so it is evaluated again before every further
    // key press in this test.
    eval(window, key_helper);
    js(window, "__key('keyup', { key: '[', ctrlKey: true })");
    // "[" goes back and "]" goes forward. The order matters: the forward step has an entry to go
    // to only because the back step came first.
    ASSERT_TRUE(wait_for_url(window, first)) << current_url(window);
    eval(window, key_helper);
    js(window, "__key('keyup', { key: ']', ctrlKey: true })");
    ASSERT_TRUE(wait_for_url(window, second)) << current_url(window);

    eval(window, key_helper);
    // The mark is a property of the current document's window, so it disappears once the page has
    // been replaced. It is set in the same script as the key press, before the reload can begin.
    js(window, "window.__mark = 1; __key('keyup', { key: 'r', ctrlKey: true })");
    EXPECT_TRUE(run_until([&] { return js(window, "typeof __mark") == "undefined"; }, 5s)) << "no reload";
    // The unchanged address tells a reload apart from a step through the history, which would also
    // have removed the mark.
    EXPECT_EQ(current_url(window), second);
}

TEST_F(PageEvents, F11TogglesTheNativeWindowForTrustedPressesOnly) {
    auto window = open(std::string(native_stand_in) +
                       "<script>window.__pageKeys = []; document.addEventListener('keydown', (e) "
                       "=> __pageKeys.push(e.key));</script>");
    // A synthetic press is the page's own business.
    EXPECT_EQ(js(window, "__key('keydown', { key: 'F11' })"), false);
    EXPECT_EQ(js(window, "__native.calls"), nlohmann::json::array());

    // The X server sends key presses to the focused window, so focus has to be settled before the
    // first one.
    ASSERT_TRUE(focus_window(window));
    ASSERT_TRUE(press_keys("F11"));
    EXPECT_TRUE(run_until([&] { return js(window, "__native.calls") == nlohmann::json::array({true}); }, 3s))
        << js(window, "__native.calls");
    ASSERT_TRUE(press_keys("F11"));
    EXPECT_TRUE(run_until(
        [&] {
            return js(window, "__native.calls") == nlohmann::json::array({true, false});
        },
        3s))
        << js(window, "__native.calls");
    // The single entry comes from the synthetic press at the start. Had either trusted press got
    // through to the page's listener, the list would be longer.
    EXPECT_EQ(js(window, "__pageKeys"), nlohmann::json::array({"F11"})) << "trusted F11 presses stop at the document";
}

TEST_F(PageEvents, F11IsLeftToThePageWhenShortcutsAreDisabled) {
    auto window = open(std::string(native_stand_in) +
                           "<script>window.__pageKeys = []; document.addEventListener('keydown', (e) "
                           "=> __pageKeys.push(e.key));</script>",
                       [](quab::QuabConfig& config) { config.windows[0].disabled_web_shortcuts = true; });
    ASSERT_TRUE(focus_window(window));
    ASSERT_TRUE(press_keys("F11"));
    // Seeing the key in the page proves that the press was delivered. Without that, the empty call
    // list below would also pass if the key had gone nowhere.
    EXPECT_TRUE(run_until([&] { return js(window, "__pageKeys") == nlohmann::json::array({"F11"}); }, 3s));
    run_for(200ms);
    EXPECT_EQ(js(window, "__native.calls"), nlohmann::json::array());
}

TEST_F(PageEvents, RefusedFullscreenToggleIsWrittenToTheConsole) {
    // A plain-http page gets no window commands from the grant table.
    auto window = open("<p>plain http</p>");
    ASSERT_TRUE(record_console(window));
    ASSERT_TRUE(focus_window(window));
    ASSERT_TRUE(press_keys("F11"));
    EXPECT_TRUE(run_until([&] { return js(window, "__console.length") == 1; }, 3s));
    EXPECT_EQ(js(window, "__console[0]"),
              nlohmann::json::array({"warn", "[Quab] Failed to toggle native fullscreen:",
                                     "Command plugin:window|is_fullscreen not allowed by ACL"}));
    // The query itself can fail, so its result is checked before the value is read.
    auto fullscreen = window.is_fullscreen();
    EXPECT_TRUE(fullscreen && !*fullscreen);
}

TEST_F(PageEvents, DragStripFollowsTheHeaderSettings) {
    struct Case {
        bool hide_decorations, hide_title_bar;
        const char* body;
        int strips;
    };
    // The last two rows bring their own strip. The count stays at 1 with decorations hidden, so
    // the script adds no second one, and with decorations shown the page's strip is left in place.
    const Case cases[] = {
        {true, false, "", 1},
        {false, true, "", 0},  // the title bar setting is the macOS one
        {false, false, "", 0},
        {true, false, "<div id='quab-top-dom'>own</div>", 1},
        {false, false, "<div id='quab-top-dom'>own</div>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hide_decorations ? "no decorations " : "") +
                     (c.hide_title_bar ? "no title bar " : "") + c.body);
        auto window = open(std::string(native_stand_in) + c.body, [&](quab::QuabConfig& config) {
            config.windows[0].hide_window_decorations = c.hide_decorations;
            config.windows[0].hide_title_bar = c.hide_title_bar;
        });
        EXPECT_EQ(js(window, "document.querySelectorAll('#quab-top-dom').length"), c.strips);
        // Without a strip, getElementById returns null and the presses below would only raise
        // script errors, so the case ends here. The window is closed first because the next case
        // reuses its label.
        if (c.strips == 0) {
            close_all_windows();
            continue;
        }
        // A page's own strip gets the same handling as the one the script adds.
        auto press = [&](const std::string& init) {
            // Returns whether the strip's handler prevented the default action of a synthetic
            // mouse press. The init text is merged over the defaults, so each call names only the
            // buttons and the click count.
            return js(
                window,
                "(() => { const e = new MouseEvent('mousedown', Object.assign({ bubbles: true, cancelable: true }, " +
                    init +
                    ")); document.getElementById('quab-top-dom').dispatchEvent(e); return e.defaultPrevented; })()");
        };
        EXPECT_EQ(press("{ buttons: 1, detail: 1 }"), true);
        // A detail of 2 marks the second press of a double click, and buttons 3 means primary (1)
        // plus secondary (2) held together. Both are still prevented like the plain press, but
        // neither may start a drag.
        EXPECT_EQ(press("{ buttons: 1, detail: 2 }"), true);
        EXPECT_EQ(press("{ buttons: 3, detail: 1 }"), true);
        js(window,
           "document.getElementById('quab-top-dom').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))");
        EXPECT_TRUE(run_until([&] { return js(window, "__native.calls").size() == 2; }, 2s));
        EXPECT_EQ(js(window, "__native.calls"), nlohmann::json::array({"drag", true}))
            << "only a plain primary press drags; the double click toggles fullscreen";
        close_all_windows();
    }
}

TEST_F(PageEvents, ImmersiveHeaderDependsOnThePlatform) {
    auto window = open("<p>platform</p>");
    struct Case {
        const char* platform;
        const char* config;  // nullptr: the page's quabConfig
        bool immersive;
    };
    // On the Mac only hide_title_bar counts, elsewhere only hide_window_decorations. The text
    // 'true' is refused, so the setting has to be a real boolean. Passing undefined selects the
    // default parameter, just as leaving the argument out does.
    const Case cases[] = {
        {"MacIntel", "{ hide_title_bar: true }", true},
        {"MacIntel", "{ hide_window_decorations: true }", false},
        {"Linux x86_64", "{ hide_window_decorations: true }", true},
        {"Linux x86_64", "{ hide_title_bar: true }", false},
        {"Win32", "{ hide_window_decorations: 'true' }", false},
        {"Linux x86_64", nullptr, false},
        {"Linux x86_64", "undefined", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + (c.config ? c.config : "quabConfig"));
        // An own property on navigator hides the inherited getter. It has to be configurable, or
        // defining it again in the next pass would throw.
        js(window, "Object.defineProperty(navigator, 'platform', { get: () => " + js_text(c.platform) +
                       ", configurable: true })");
        EXPECT_EQ(js(window, std::string("hasImmersiveHeader(") + (c.config ? c.config : "") + ")"), c.immersive);
    }
    // Without the configuration object the default is an empty one.
    EXPECT_EQ(js(window, "delete window.quabConfig; hasImmersiveHeader()"), false);
}

TEST_F(PageEvents, ProcessKeysStopAtTheDocument) {
    auto window = open("<input id='field'><script>window.__seen = []; const f = document.getElementById('field');"
                       "f.addEventListener('keydown', (e) => __seen.push('field ' + e.key));"
                       "document.addEventListener('keydown', (e) => __seen.push('document ' + e.key));</script>");
    // Browsers report "Process" for a key that an input method is handling. The field's own
    // listener must not see it either, so the filter has to act in the capture phase, before the
    // event gets down to its target.
    js(window, "__key('keydown', { key: 'Process' }, document.getElementById('field'))");
    js(window, "__key('keydown', { key: 'Enter' }, document.getElementById('field'))");
    // Enter serves as the control: its two entries show that both listeners work and that other
    // keys pass through.
    EXPECT_EQ(js(window, "__seen"), nlohmann::json::array({"field Enter", "document Enter"}));
}

// Adds access to the GTK clipboard of the test process, so the tests can supply text to paste and
// read back what the page has copied.
class ClipboardKeys : public PageEvents {
protected:
    static void set_clipboard(const std::string& text) {
        // A length of -1 tells GTK that the text ends at its null byte.
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), -1);
    }
    static std::string clipboard() {
        // GTK runs the main loop while it waits for the text, so events can be handled during this
        // call. The result is a new string to be released with g_free, or null when the clipboard
        // holds no text; null is returned as an empty string.
        gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        std::string out = text ? text : "";
        g_free(text);
        return out;
    }
};

// One element for each kind the paste code has to tell apart. Input events bubble, so a single
// document listener records which element each came from.
const char* fields =
    "<p id='p'>copy this text</p><input id='field'><input id='ro' readonly value='ro'><input id='off' disabled>"
    "<input id='box' type='checkbox'><input id='mail' type='email'><textarea id='area'></textarea>"
    "<div id='ce' contenteditable='true'></div>"
    "<script>window.__inputs = []; document.addEventListener('input', (e) => __inputs.push(e.target.id));</script>";

TEST_F(ClipboardKeys, PasteFallsBackWhenTheWebviewPasteDidNotHappen) {
    auto window = open(fields);
    ASSERT_TRUE(focus_window(window));
    // The webview's paste is kept from happening and from reaching the page scripts.
    js(window, "window.addEventListener('paste', (e) => { e.preventDefault(); e.stopImmediatePropagation(); }, true)");
    struct Case {
        const char* id;
        bool remembered;
        nlohmann::json value_after;
    };
    // Only fields that accept typed text are remembered. A disabled input cannot take focus, and a
    // checkbox without a value attribute reports "on". Email inputs do not support the text
    // selection API, so that row needs an insertion that works without it.
    const Case cases[] = {
        {"field", true, "pasted text"}, {"ro", false, "ro"},           {"off", false, ""},
        {"box", false, "on"},           {"mail", true, "pasted text"}, {"area", true, "pasted text"},
    };
    set_clipboard("pasted text");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The event list is emptied for each field, so the count below belongs to this case alone.
        js(window, "window.__inputs = []; document.getElementById(" + js_text(c.id) + ").focus()");
        // Press and release are sent separately so that the remembered target can be read while
        // the keys are still down.
        ASSERT_TRUE(xdotool("keydown ctrl+v"));
        run_for(150ms);
        EXPECT_EQ(js(window, "clipboardPasteFallbackTarget && clipboardPasteFallbackTarget.id"),
                  c.remembered ? nlohmann::json(c.id) : nlohmann::json(nullptr));
        ASSERT_TRUE(xdotool("keyup ctrl+v"));
        if (c.remembered) {
            // Where a paste is expected, its input event ends the wait. The refused fields produce
            // no event, so they get a fixed delay in which a wrong insertion could appear.
            EXPECT_TRUE(run_until([&] { return js(window, "__inputs.length") == 1; }, 3s));
        } else {
            run_for(200ms);
        }
        EXPECT_EQ(js(window, "document.getElementById(" + js_text(c.id) + ").value"), c.value_after);
        // The target must be cleared after the release, or a later paste could go to a field that
        // is no longer in use.
        EXPECT_EQ(js(window, "clipboardPasteFallbackTarget"), nullptr);
        EXPECT_EQ(js(window, "__inputs.length"), c.remembered ? 1 : 0) << "one input event, from the field";
    }
    // An editable element has no value, so its text is checked instead. The paste listener above
    // is still active, so the text can only come from the fallback.
    js(window, "document.getElementById('ce').focus()");
    ASSERT_TRUE(press_keys("ctrl+v"));
    EXPECT_TRUE(
        run_until([&] { return js(window, "document.getElementById('ce').textContent") == "pasted text"; }, 3s));
}

TEST_F(ClipboardKeys, WebviewPasteIsNotRepeated) {
    auto window = open(fields);
    ASSERT_TRUE(focus_window(window));
    set_clipboard("once");
    js(window, "document.getElementById('field').focus()");
    ASSERT_TRUE(press_keys("ctrl+v"));
    EXPECT_TRUE(run_until([&] { return js(window, "document.getElementById('field').value") == "once"; }, 3s));
    // Leaves time for a late fallback, which would turn the value into "onceonce".
    run_for(300ms);
    EXPECT_EQ(js(window, "document.getElementById('field').value"), "once");
    EXPECT_EQ(js(window, "clipboardPasteFallbackTarget"), nullptr);
}

TEST_F(ClipboardKeys, CopyAndSelectAll) {
    auto window = open(fields);
    ASSERT_TRUE(focus_window(window));
    // A known starting text keeps an earlier clipboard content from passing for the result of the
    // copy.
    set_clipboard("before");
    // A selection outside any field is copied.
    js(window, "(() => { const r = document.createRange(); r.selectNodeContents(document.getElementById('p'));"
               "getSelection().removeAllRanges(); getSelection().addRange(r); })()");
    ASSERT_TRUE(press_keys("ctrl+c"));
    EXPECT_TRUE(run_until([&] { return clipboard() == "copy this text"; }, 3s)) << clipboard();

    // Ctrl+A selects a field's whole value, not the page.
    js(window, "(() => { const f = document.getElementById('field'); f.value = 'abcdef'; f.focus(); "
               "f.setSelectionRange(2, 2); })()");
    ASSERT_TRUE(press_keys("ctrl+a"));
    EXPECT_TRUE(run_until(
        [&] {
            return js(window, "(() => { const f = document.getElementById('field'); return [f.selectionStart, "
                              "f.selectionEnd]; })()") == nlohmann::json::array({0, 6});
        },
        3s));
    // Ctrl+X in the field cuts the selection.
    ASSERT_TRUE(press_keys("ctrl+x"));
    // The cut takes the six characters selected by Ctrl+A, so it depends on the step above having
    // finished.
    EXPECT_TRUE(run_until([&] { return clipboard() == "abcdef"; }, 3s)) << clipboard();
    EXPECT_EQ(js(window, "document.getElementById('field').value"), "");
}

}  // namespace
}  // namespace quab_test
