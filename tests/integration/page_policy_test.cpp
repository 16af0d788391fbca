// The page scripts on a site whose Content-Security-Policy refuses inline styles, eval and inline
// scripts: everything they style still takes effect, and the site's policy stays as strict as it was.
#include <gtest/gtest.h>

#include "src/page/toast.h"
#include "tests/integration/support/page_eval.h"
#include "tests/integration/support/page_tools.h"

namespace quab_test {
namespace {

// Serves a page under a policy that admits only same-origin styles and scripts, then checks that
// the application's page scripts still style their elements while the page's own inline styles and
// eval stay refused. Both tests get their window from open(), which returns only once the
// fullscreen polyfill is in place. One test brings up the styled features together and compares
// computed styles; the other tries what the policy forbids from inside the page and looks for the
// scripts' globals.
const char* strict_policy = "default-src 'self'; style-src 'self'; script-src 'self'";

class StrictPolicy : public testing::Test {
protected:
    void TearDown() override { close_all_windows(); }

    // A page with the site's own style sheet (allowed: same origin) and a few elements the scripts style.
    platform::Window open() {
        // The rule travels inside the address, so it has to be encoded: a raw "#" would end the
        // query and start a fragment.
        std::string sheet =
            server.url("/text?type=text/css&body=" + query_value("#Top { border-bottom: 3px solid red; }"));
        auto config =
            config_for(html_page_url(server,
                                     "<!doctype html><html><head><link rel='stylesheet' href='" + sheet +
                                         "'></head><body>"
                                         "<div id='Top'>top</div><div class='lang'>lang</div><p id='player'>player</p>"
                                         "<a id='link' href='/text?body=in'>link</a><p>findable text</p></body></html>",
                                     strict_policy));
        config.windows[0].enable_find = true;
        config.windows[0].hide_window_decorations = true;  // the drag strip and its sheet
        auto window = open_configured(config);
        // The fullscreen polyfill sets itself up once the head exists, a little after the load.
        bool installed = run_until(
            [&] {
                // The browser's own fullscreenElement sits on the document's prototype, so a
                // property on the document itself comes from the polyfill. A failed evaluation
                // counts as not ready and is tried again.
                auto own = eval(window, "Boolean(Object.getOwnPropertyDescriptor(document, 'fullscreenElement'))", 2s);
                return own && *own == true;
            },
            3s);
        // An ASSERT macro cannot be used in a function that returns a value; the exception fails
        // the test instead.
        if (!installed) throw std::runtime_error("the fullscreen polyfill did not set itself up");
        return window;
    }

    LoopbackServer server;
};

TEST_F(StrictPolicy, EveryStyleOfTheScriptsTakesEffect) {
    auto window = open();
    // The policy is in force: the scripts' own style elements got no sheet from it.
    EXPECT_EQ(js(window, "Array.from(document.querySelectorAll('style')).every((style) => style.sheet === null)"),
              true);
    // The site's rule gives #Top a solid border, and the scripts' content sheet has to win over
    // it.
    EXPECT_EQ(js(window, "getComputedStyle(document.getElementById('Top')).borderBottomStyle"), "none")
        << "the content sheet comes after the site's own sheet";

    // The panel, the fullscreen element, the menu and the toast are all brought up before any
    // style is read, since the table below checks them in that combined state. The closing `true`
    // gives the evaluation a plain result instead of a promise.
    js(window, "quabFind.open(); document.getElementById('player').requestFullscreen(); true");
    js(window, "document.getElementById('link').dispatchEvent(new MouseEvent('contextmenu', "
               "{ bubbles: true, cancelable: true, clientX: 20, clientY: 20 })); true");
    quab::show_toast(window, "under the policy");
    struct Case {
        const char* what;
        std::string element;  // an expression for the element
        std::string properties;
        nlohmann::json expected;
    };
    // The expected values are in computed form, such as "rgb(0, 0, 0)" for a colour. The script
    // returns a list even for one property, so "hidden" stands in a list of one. The toast is
    // looked up by its text.
    const Case cases[] = {
        {"find panel",
         "document.getElementById('quab-find-panel')",
         "['display', 'position', 'top', 'right']",
         {"flex", "fixed", "14px", "14px"}},
        {"fullscreen element",
         "document.getElementById('player')",
         "['position', 'top', 'zIndex', 'backgroundColor']",
         {"fixed", "0px", "2147483647", "rgb(0, 0, 0)"}},
        {"page under fullscreen", "document.body", "['overflow']", {"hidden"}},
        {"content sheet", "document.querySelector('.lang')", "['display']", {"none"}},
        {"drag strip",
         "document.getElementById('quab-top-dom')",
         "['position', 'height', 'zIndex']",
         {"fixed", "20px", "99999"}},
        {"context menu",
         "document.getElementById('quab-context-menu')",
         "['display', 'position', 'minWidth']",
         {"block", "fixed", "120px"}},
        {"toast",
         "Array.from(document.body.children).find((e) => e.textContent === 'under the policy')",
         "['position', 'bottom', 'backgroundColor']",
         {"fixed", "24px", "rgba(0, 0, 0, 0.8)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An element that was never created gives 'missing' instead of a script error, so the
        // failure names the cause.
        EXPECT_EQ(js(window, "(() => { const e = " + c.element +
                                 "; if (!e) return 'missing'; const s = getComputedStyle(e); return " + c.properties +
                                 ".map((p) => s[p]); })()"),
                  c.expected);
    }

    // Closed, the panel leaves the page's flow again.
    js(window, "quabFind.close(); document.exitFullscreen().catch(() => {}); true");
    EXPECT_EQ(js(window, "getComputedStyle(document.getElementById('quab-find-panel')).display"), "none");
    // "static" is the default position, so leaving fullscreen has taken the "fixed" style off the
    // element again.
    EXPECT_EQ(js(window, "getComputedStyle(document.getElementById('player')).position"), "static");
}

TEST_F(StrictPolicy, PolicyStaysAsStrictAndEveryScriptRan) {
    auto window = open();
    // All of this runs as page code, so the policy applies to it: the added style element gets no
    // sheet, and eval throws and is caught. typeof turns a global that was never set into
    // "undefined" instead of an exception, so one absent script shows up as a single wrong entry.
    auto page = js(window, R"((() => {
        const style = document.createElement('style');
        style.textContent = '#Top { color: rgb(1, 2, 3); }';
        document.head.appendChild(style);
        let evaluated;
        try { eval('1'); evaluated = true; } catch (_) { evaluated = false; }
        return { sheet: style.sheet !== null, evaluated,
          globals: [typeof quabFind, typeof quabToast, typeof isAuthPopup, typeof hasImmersiveHeader, document.fullscreenEnabled,
            Notification.permission, typeof navigator.setAppBadge] };
      })())");
    EXPECT_EQ(page["sheet"], false) << "inline styles stay refused";
    EXPECT_EQ(page["evaluated"], false) << "eval stays refused";
    EXPECT_EQ(page["globals"],
              nlohmann::json::parse(R"(["object", "function", "function", "function", true, "granted", "function"])"));
}

}  // namespace
}  // namespace quab_test
