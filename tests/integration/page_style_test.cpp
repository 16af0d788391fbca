// The site style script in real webviews: the content sheet on every page, and the second sheet
// only for a window without a title bar, chosen by the platform.
#include <gtest/gtest.h>

#include "page_texts.h"
#include "tests/integration/support/harness.h"
#include "tests/support/loopback_server.h"
#include "tests/integration/support/page_eval.h"
#include "tests/integration/support/page_url.h"

namespace quab_test {
namespace {

std::string without_header_comment(std::string_view css) {
    auto end = css.find("*/\n");
    return std::string(end == std::string_view::npos ? css : css.substr(end + 3));
}

TEST(SiteStyleSheets, DragStripSheetIsTheDragStripRulesOfTheTopPaddingSheet) {
    auto strip = without_header_comment(quab::embedded::src_page_drag_strip_css());
    // An empty string is found in every string, so this check on a known selector must come first;
    // without it the next one could pass on nothing.
    ASSERT_NE(strip.find("#quab-top-dom {"), std::string::npos);
    EXPECT_NE(std::string(quab::embedded::src_page_site_top_padding_css()).find(strip), std::string::npos)
        << "the two copies of the drag strip rules differ";
}

// The page's own head style and the styles without id, by what they hold: which of the three sheets.
// (Other page scripts add styles with ids of their own.)
const char* head_styles = R"((() => {
    const sheets = { content: contentText, top: topText, strip: stripText };
    return Array.from(document.head.querySelectorAll('style')).filter((style) => !style.id || style.id === 'own')
      .map((style) => style.id || Object.keys(sheets).find((name) => sheets[name] === style.textContent) || 'other');
  })())";

class SiteStyle : public testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the windows are closed while the server
    // their pages came from still exists.
    void TearDown() override { close_all_windows(); }

    // Serves a page whose head holds one style with the id "own", opens it with the given
    // switches, then puts the three sheet texts into page globals. `head_styles` compares against
    // those globals, so it works only on windows opened here.
    platform::Window open(const std::string& body, const std::string& user_agent = "", bool hide_title_bar = false,
                          bool hide_decorations = false) {
        auto config = config_for(
            html_page_url(server,
                          "<!doctype html><html><head><style id='own'>p { color: rgb(1, 2, 3); }</style></head><body>" +
                              body + "</body></html>"));
        // An empty argument leaves the configured user agent alone instead of overwriting it with
        // an empty one.
        if (!user_agent.empty()) config.user_agent.linux = user_agent;
        config.windows[0].hide_title_bar = hide_title_bar;
        config.windows[0].hide_window_decorations = hide_decorations;
        auto window = open_configured(config);
        // JSON encoding turns the sheet into a quoted script string with its newlines and quotes
        // escaped, so the CSS can be pasted into the script below and still compare equal to the
        // style's text.
        auto text = [](std::string_view css) { return nlohmann::json(std::string(css)).dump(); };
        install_in_page(window, "window.contentText = " + text(quab::embedded::src_page_site_content_css()) +
                                    "; window.topText = " + text(quab::embedded::src_page_site_top_padding_css()) +
                                    "; window.stripText = " + text(quab::embedded::src_page_drag_strip_css()) +
                                    "; true");
        return window;
    }

    LoopbackServer server;
};

TEST_F(SiteStyle, EveryPageGetsTheContentSheetAfterItsOwnStyles) {
    // One element for each selector checked below, plus a block larger than the window so that
    // there is something to scroll.
    auto window = open(R"(
        <p id="plain">text</p><div class="lang">x</div><div class="copyright">x</div><div class="download_entry">x</div>
        <div class="c-swiper-container">x</div><ins class="adsbygoogle">x</ins><div class="wwads-cn">x</div>
        <div id="Wrapper"></div><div style="height: 5000px; width: 5000px"></div>)");
    // The list is in document order, so this also checks that the content sheet stands behind the
    // page's own style, where it wins between rules of equal weight. A style without an id and
    // with unknown text would show up as "other".
    EXPECT_EQ(js(window, head_styles), nlohmann::json({"own", "content"}));
    // Every rule of the file survives parsing.
    EXPECT_EQ(js(window, R"((() => {
        const count = (rules) => Array.from(rules).reduce((n, r) => n + (r instanceof CSSMediaRule ? count(r.cssRules) : 1), 0);
        const style = Array.from(document.head.querySelectorAll('style')).find((s) => s.textContent === contentText);
        return count(style.sheet.cssRules);
      })())"),
              59);
    // Names that start with a dot are used as class selectors and the bare one gets a "#". The
    // plain paragraph is the control: its "block" shows that the sheet hides the listed classes
    // and not simply everything.
    auto hidden =
        js(window, R"(['plain', '.lang', '.copyright', '.download_entry', '.c-swiper-container', '.adsbygoogle',
        '.wwads-cn'].map((s) => getComputedStyle(document.querySelector(s.startsWith('.') ? s : '#' + s)).display))");
    EXPECT_EQ(hidden, nlohmann::json({"block", "none", "none", "none", "none", "none", "none"}));
    EXPECT_EQ(js(window, "getComputedStyle(document.getElementById('Wrapper')).backgroundColor"), "rgb(248, 248, 248)");
    EXPECT_EQ(js(window, "getComputedStyle(document.getElementById('plain')).color"), "rgb(1, 2, 3)")
        << "the page's own rules still apply";

    // No scroll bar on the root element, and scrolling still works.
    EXPECT_EQ(js(window, "getComputedStyle(document.documentElement, '::-webkit-scrollbar').display"), "none");
    // The trailing `true` gives the script a plain result, as `scrollTo` itself returns undefined.
    js(window, "scrollTo(0, 1000); true");
    EXPECT_TRUE(run_until(
        [&] {
            auto y = eval(window, "scrollY", 2s);
            // A failed evaluation counts as not there yet, so it leads to another try until the
            // time is up.
            return y && *y == 1000;
        },
        2s));
}

TEST_F(SiteStyle, SecondSheetFollowsTheImmersiveHeaderAndThePlatform) {
    const std::string mac = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)";
    // `styles` is the expected answer of `head_styles`. Its last entry also selects the later
    // checks: "content" means no second sheet, "top" and "strip" name the one that was added.
    struct Case {
        const char* name;
        std::string user_agent;
        bool hide_title_bar;
        bool hide_decorations;
        nlohmann::json styles;
    } cases[] = {
        {"framed window", "", false, false, {"own", "content"}},
        // Off Mac the title bar switch does not count, and the top padding never applies.
        {"title bar hidden off Mac", "", true, false, {"own", "content"}},
        {"decorations hidden off Mac", "", false, true, {"own", "content", "strip"}},
        // The header test reads the platform (Linux here), the sheet choice the user agent.
        {"decorations hidden, Mac user agent", mac, false, true, {"own", "content", "top"}},
    };
    for (const auto& c : cases) {
        auto window = open(R"(<div id="app" class="flex w-full h-full overflow-hidden">app</div>)", c.user_agent,
                           c.hide_title_bar, c.hide_decorations);
        EXPECT_EQ(js(window, head_styles), c.styles) << c.name;
        // Both second sheets carry the drag strip rules, but only the top one pads the app
        // element. The padding therefore tells them apart by effect and not just by text.
        auto top = js(window, "getComputedStyle(document.getElementById('app')).paddingTop");
        EXPECT_EQ(top, c.styles.back() == "top" ? "20px" : "0px") << c.name;
        if (c.styles.back() != "content") {
            // Finds the second sheet by its text, counts its rules and reads the strip's computed
            // style. A media rule counts as the rules inside it, not as one more. If the strip
            // element is missing, the style part is null and the comparison fails instead of the
            // script throwing.
            auto strip = js(window, R"((() => {
                const sheet = Array.from(document.styleSheets).find((s) => s.ownerNode.textContent === stripText ||
                  s.ownerNode.textContent === topText);
                const count = (rules) => Array.from(rules).reduce((n, r) => n + (r instanceof CSSMediaRule ? count(r.cssRules) : 1), 0);
                const element = document.getElementById('quab-top-dom');
                const style = element && getComputedStyle(element);
                return [count(sheet.cssRules), style && [style.position, style.top, style.height, style.zIndex, style.cursor]];
              })())");
            // The rule count depends on the sheet, 37 or 2, while the strip must look the same
            // under both.
            EXPECT_EQ(strip, nlohmann::json({c.styles.back() == "top" ? 37 : 2,
                                             nlohmann::json({"fixed", "0px", "20px", "99999", "grab"})}))
                << c.name;
        }
        close_all_windows();
    }
}

}  // namespace
}  // namespace quab_test
