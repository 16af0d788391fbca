// The theme sync script in real webviews: what counts as a dark or light page, when it looks, and
// the main window's theme following it.
#include <gtest/gtest.h>

#include "tests/integration/support/harness.h"
#include "tests/support/loopback_server.h"
#include "tests/integration/support/page_eval.h"
#include "tests/integration/support/page_url.h"

namespace quab_test {
namespace {

// Records the script's calls on their way to the bridge, and when the document was parsed.
const char* call_recorder = R"(<script>
window.themeCalls = [];
const recordedInvoke = pageBridge.invoke;
pageBridge.invoke = (name, args) => {
  if (name === 'update_theme_mode') themeCalls.push({ args, at: performance.now() });
  return recordedInvoke(name, args);
};
document.addEventListener('DOMContentLoaded', () => { window.parsedAt = performance.now(); });
</script>)";

// The pages opened here carry the recorder, so tests read from `themeCalls` what the script sent
// and when. The recorder still forwards each call, so the window's theme really changes.
class ThemeSync : public testing::Test {
protected:
    void TearDown() override { close_all_windows(); }

    // The attributes are pasted into the root and body tags, so markers given here are present
    // from parsing on. The recorder sits in the head and uses `pageBridge` as it runs, so the
    // bridge has to exist before the page's own scripts.
    platform::Window open(const std::string& html_attributes, const std::string& body_attributes,
                          const std::string& label = "quab") {
        return open_configured(config_for(html_page_url(server, "<!doctype html><html " + html_attributes + "><head>" +
                                                                    call_recorder + "</head><body " + body_attributes +
                                                                    ">page</body></html>")),
                               label);
    }

    // Waits up to three seconds, since the theme changes some time after the page's call. A failed
    // read counts as not yet.
    static bool theme_becomes(platform::Window& window, platform::Theme theme) {
        return run_until(
            [&] {
                auto now = window.theme();
                return now && *now == theme;
            },
            3s);
    }

    // Until the page's count of theme calls (an expression) reaches one.
    static bool theme_call_arrives(platform::Window& window, const std::string& count, std::chrono::milliseconds within,
                                   std::chrono::milliseconds eval_timeout = 10s) {
        // `within` limits the whole wait and `eval_timeout` a single evaluation. An expression
        // such as "themeCalls.length - mark" counts only the calls made since the mark was set.
        return run_until(
            [&] {
                auto calls = eval(window, count, eval_timeout);
                return calls && *calls >= 1;
            },
            within);
    }

    LoopbackServer server;
};

TEST_F(ThemeSync, FirstDetectionComesHalfASecondAfterTheDocumentIsParsed) {
    auto window = open("class=\"dark\"", "");
    ASSERT_TRUE(theme_call_arrives(window, "themeCalls.length", 3s));
    // Both times come from the same page clock, so the difference does not include how long the
    // test takes to ask.
    auto first = js(window, "[themeCalls[0].args, Math.round(themeCalls[0].at - parsedAt)]");
    EXPECT_EQ(first[0], nlohmann::json({{"mode", "dark"}}));
    // The lower bound sits 10 ms under the half second to allow for timer and rounding
    // differences; the upper one leaves a second for a slow machine.
    EXPECT_GE(first[1].get<int>(), 490);
    EXPECT_LT(first[1].get<int>(), 1500);
    EXPECT_TRUE(theme_becomes(window, platform::Theme::Dark));
}

TEST_F(ThemeSync, MarkersOnTheRootAndBodyDecideTheMode) {
    auto window = open("", "");
    // No marker: the first detection sends nothing and the window keeps its theme.
    run_for(800ms);
    // By now the half second before the first detection has passed, so zero calls means that it
    // found no marker, not that it has yet to run.
    EXPECT_EQ(js(window, "themeCalls.length"), 0);
    EXPECT_EQ(*window.theme(), platform::Theme::Light);

    struct Case {
        const char* name;
        const char* change;  // run on a page whose root and body carry no marker
        const char* mode;    // what the detection sends, or "" for nothing
    } cases[] = {
        {"class on the root", "root.className = 'dark'", "dark"},
        {"class on the body", "body.className = 'x light'", "light"},
        {"data-theme on the root", "root.dataset.theme = 'light'", "light"},
        {"data-theme on the body", "body.dataset.theme = 'dark'", "dark"},
        {"inline color-scheme on the root", "root.style.colorScheme = 'dark'", "dark"},
        {"dark wins over light", "body.className = 'dark'; root.dataset.theme = 'light'", "dark"},
        {"two color-scheme keywords", "root.style.colorScheme = 'light dark'", ""},
        {"inline color-scheme on the body", "body.style.colorScheme = 'dark'", ""},
        {"color-scheme from a style sheet",
         "sheet.textContent = ':root { color-scheme: dark }'; root.className = 'other'", ""},
        {"data-theme in other case", "root.dataset.theme = 'Dark'", ""},
        {"class on an inner element",
         "body.innerHTML = '<div class=\"dark\" data-theme=\"dark\">page</div>'; "
         "body.setAttribute('style', '')",
         ""},
    };
    // One style element is shared by the cases. It stands in the head, so replacing the body's
    // content does not remove it, and each case empties it before its change.
    js(window, "window.sheet = document.head.appendChild(document.createElement('style')); true");
    for (const auto& c : cases) {
        // One script: clear the markers, apply the case, and count from here.
        js(window,
           std::string(
               "(() => { const root = document.documentElement, body = document.body;"
               "for (const e of [root, body]) { e.className = ''; delete e.dataset.theme; e.style.cssText = ''; }"
               "body.textContent = 'page'; sheet.textContent = '';") +
               c.change + "; window.mark = themeCalls.length; return true; })()");
        // An empty mode stands for "nothing may be sent", which can be shown only by waiting and
        // then finding no call.
        std::string expected = c.mode;
        if (expected.empty()) {
            // The burst test below expects at least 190 ms between a change and its detection.
            // Looking sooner than that would find no calls whatever the script decided.
            run_for(350ms);
        } else {
            EXPECT_TRUE(theme_call_arrives(window, "themeCalls.length - mark", 2s, 2s)) << c.name;
        }
        // The mark was taken in the same script as the change. Page scripts run to their end
        // before timers do, so no call caused by the change can fall before the mark.
        auto sent = js(window, "themeCalls.slice(mark).map((c) => c.args.mode)");
        if (expected.empty()) EXPECT_EQ(sent, nlohmann::json::array()) << c.name;
        else EXPECT_EQ(sent.front(), expected) << c.name << ": " << sent.dump();
        // A case may send more than once: a call that changes the window's theme flips the page's
        // colour preference, which starts another detection. Each of those calls has to name the
        // same mode.
        for (const auto& mode : sent)
            if (!expected.empty()) {
                EXPECT_EQ(mode, expected) << c.name << ": " << sent.dump();
            }
    }
}

TEST_F(ThemeSync, BurstOfChangesGivesOneDetectionAfterTheLast) {
    auto window = open("", "");
    // The window is dark already, so the page's dark mode changes nothing natively.
    ASSERT_TRUE(window.set_theme(platform::Theme::Dark));
    // Lets the first detection pass. The page has no marker, so the count is still zero and
    // whatever is recorded later belongs to the burst.
    run_for(700ms);
    ASSERT_EQ(js(window, "themeCalls.length"), 0);
    // Five changes 100 ms apart, of which only the last is a marker. The loop also waits after
    // that one, so the last change is 100 ms before its end: with changes at 0 to 400 the loop
    // ends at 500 and `last` is 400. The further 800 ms would reveal a second call.
    auto result = run_async(window, R"(
        for (const name of ['a', 'b', 'c', 'd', 'dark']) {
          document.documentElement.className = name;
          await new Promise((r) => setTimeout(r, 100));
        }
        const last = performance.now() - 100;
        await new Promise((r) => setTimeout(r, 800));
        return themeCalls.map((c) => [c.args.mode, Math.round(c.at - last)]);)");
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->size(), 1u) << result->dump();
    EXPECT_EQ((*result)[0][0], "dark");
    // A wait counted from an earlier change would end sooner than this after the last one. The
    // bound is a little under 200 because a late timer moves `last` behind the real change and
    // shortens the measured gap.
    EXPECT_GE((*result)[0][1].get<int>(), 190);
    EXPECT_LT((*result)[0][1].get<int>(), 700);
}

TEST_F(ThemeSync, ColorSchemeChangeRunsADetectionAtOnce) {
    auto window = open("class=\"light\"", "");
    ASSERT_TRUE(theme_call_arrives(window, "themeCalls.length", 3s));
    // Lets anything that follows from the first call settle, so that it is not counted after the
    // mark.
    run_for(300ms);
    // The window turning dark flips the page's preference; no attribute changed, yet the page answers.
    js(window, "window.mark = themeCalls.length; true");
    ASSERT_TRUE(window.set_theme(platform::Theme::Dark));
    EXPECT_TRUE(theme_call_arrives(window, "themeCalls.length - mark", 2s, 2s));
    // The page is still marked light, so it answers the dark window with "light", and the next
    // check sees the window turn back.
    EXPECT_EQ(js(window, "themeCalls[mark].args.mode"), "light");
    EXPECT_TRUE(theme_becomes(window, platform::Theme::Light));
}

TEST_F(ThemeSync, PageInAnotherWindowSwitchesTheMainWindow) {
    // The main page has no marker of its own, so if its window turns dark the cause is the other
    // page's call.
    auto main = open("", "");
    auto other = open("", "data-theme=\"dark\"", "quab-1");
    EXPECT_TRUE(theme_becomes(main, platform::Theme::Dark));
    EXPECT_EQ(js(other, "themeCalls[0].args.mode"), "dark");
}

}  // namespace
}  // namespace quab_test
