// Link routing and window.open in real webviews: what the click router decides for each kind of
// link under each routing setting, the links that navigate in place, the replaced window.open,
// real clicks that open program windows, and the services' own link listeners behind the router.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "tests/integration/support/page_tools.h"

namespace quab_test {
namespace {

// Clicks the element that `pick` selects (the link by default) in freshly written HTML. A listener
// of the page on the document, in the capture phase like the router's but registered after it,
// notes whether the click reached it, whether it was cancelled and which bridge calls were made by
// then; the link's own listener then cancels it, so that the page stays. A click that the router
// stopped reaches neither.
const char* route_helper = R"((() => {
  let seen = null;
  document.addEventListener('click', (e) => {
    if (!seen) return;
    seen.reached = true;
    seen.prevented = e.defaultPrevented;
    seen.calls = window.__calls.slice();
  }, true);
  window.__route = (html, init, pick) => {
    const box = document.getElementById('box');
    box.innerHTML = html;
    const link = box.querySelector('a');
    link.addEventListener('click', (e) => e.preventDefault());
    seen = { reached: false, prevented: false, calls: [] };
    window.__calls = [];
    const event = new MouseEvent('click', Object.assign({ bubbles: true, cancelable: true, button: 0 }, init || {}));
    box.querySelector(pick || 'a').dispatchEvent(event);
    const result = {
      prevented: seen.reached ? seen.prevented : event.defaultPrevented,
      reached: seen.reached,
      calls: seen.reached ? seen.calls : window.__calls,
      target: link.getAttribute('target'),
    };
    seen = null;
    return result;
  };
  return true; })())";

const std::vector<std::string> outside = {"plugin:shell|open", "download_file", "plugin:opener|open_url"};

nlohmann::json shell(const std::string& path) { return {"plugin:shell|open", {{"path", path}}}; }

// The list of one call.
nlohmann::json only(nlohmann::json call) {
    auto calls = nlohmann::json::array();
    calls.push_back(std::move(call));
    return calls;
}

// Generated download names carry the time; they are compared by their form.
nlohmann::json without_time(nlohmann::json calls) {
    static const std::regex generated(R"(^image-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.(\w+)$)");
    for (auto& call : calls) {
        if (!call.is_array() || call[0] != "download_file") continue;
        auto& name = call[1]["params"]["filename"];
        std::smatch match;
        std::string text = name.get<std::string>();
        if (std::regex_match(text, match, generated)) name = "image-<time>." + match[1].str();
    }
    return calls;
}

class LinkRouting : public testing::Test {
protected:
    void TearDown() override { close_all_windows(); }

    platform::Window open(const std::string& variant, const std::string& head = "", const std::string& label = "quab") {
        auto config = config_for(html_page_url(server, "<!doctype html><html><head>" + head +
                                                           "</head><body><div id='box'></div></body></html>"));
        auto& w = config.windows[0];
        if (variant == "force") w.force_internal_navigation = true;
        if (variant == "regex") w.internal_url_regex = "body=in";
        if (variant == "bad regex") w.internal_url_regex = "([";
        if (variant == "new window") w.new_window = true;
        if (variant == "mac") config.user_agent.linux = config.user_agent.macos;
        auto window = open_configured(config, label);
        if (!record_calls(window, outside)) throw std::runtime_error("no call recorder");
        install_in_page(window, route_helper);
        return window;
    }

    static nlohmann::json js(platform::Window& window, const std::string& script) {
        auto value = eval(window, script);
        return value ? *value : nlohmann::json("<" + value.error() + ">");
    }

    nlohmann::json download(const std::string& url, const std::string& filename) const {
        return {"download_file", {{"params", {{"url", url}, {"filename", filename}, {"language", language}}}}};
    }

    LoopbackServer server;
    std::string origin = server.origin();
    std::string other = "http://localhost:" + std::to_string(server.port());  // another site on the same server
    std::string language = "en-US";
};

TEST_F(LinkRouting, RouterDecidesEachKindOfLink) {
    struct Case {
        const char* variant;
        std::string html;
        const char* init;  // extra MouseEvent fields
        bool prevented, reached;
        nlohmann::json calls;
        nlohmann::json target_after = nullptr;
        const char* pick = nullptr;
    };
    const std::string in = origin + "/text?body=in";
    const nlohmann::json none = nlohmann::json::array();
    const Case cases[] = {
        // Internal links stay with the webview; external ones go to the default handler.
        {"default", "<a href='/text?body=in'>x</a>", "", false, true, none},
        {"default", "<a href='https://example.com/page'>x</a>", "", true, false,
         only(shell("https://example.com/page"))},
        {"default", "<a href='" + other + "/text'>x</a>", "", true, false, only(shell(other + "/text"))},
        {"default", "<a href='mailto:someone@example.com'>x</a>", "", true, false,
         only(shell("mailto:someone@example.com"))},
        {"default", "<a href='https://example.com/n'><span id='inner'>x</span></a>", "", true, false,
         only(shell("https://example.com/n")), nullptr, "#inner"},
        // Root domains only: no list of public suffixes, no ports, no schemes.
        {"default", "<a href='http://192.168.0.1/x'>x</a>", "", false, true, none},
        {"default", "<a href='https://127.0.0.1:9/x'>x</a>", "", false, true, none},
        // Targets.
        {"default", "<a href='https://example.com/page' target='_blank'>x</a>", "", true, false,
         only(shell("https://example.com/page")), "_blank"},
        {"default", "<a href='/text?body=in' target='_blank'>x</a>", "", false, true, none, "_self"},
        {"default", "<a href='/text?body=in' target='_new'>x</a>", "", true, true, only(shell(in)), "_new"},
        // Keywords in any letter case.
        {"default", "<a href='/text?body=in' target='_BLANK'>x</a>", "", false, true, none, "_self"},
        {"default", "<a href='https://example.com/page' target='_BLANK'>x</a>", "", true, false,
         only(shell("https://example.com/page")), "_BLANK"},
        {"default", "<a href='https://example.com/page' target='frame1'>x</a>", "", false, true, none, "frame1"},
        {"default", "<a href='data:text/plain,hi' target='_blank'>x</a>", "", true, false, none, "_blank"},
        // Downloads.
        {"default", "<a href='/files/report.pdf'>x</a>", "", true, false,
         only(download(origin + "/files/report.pdf", "report.pdf"))},
        {"default", "<a href='https://example.com/report.PDF'>x</a>", "", true, false,
         only(download("https://example.com/report.PDF", "report.PDF"))},
        {"default", "<a href='https://example.com/report.PDF' target='_blank'>x</a>", "", true, false,
         only(shell("https://example.com/report.PDF")), "_blank"},
        {"default", "<a href='/text?body=in' download='named.txt'>x</a>", "", true, false,
         only(download(in, "named.txt"))},
        {"default", "<a href='/text?body=in' download=''>x</a>", "", false, true, none},
        {"default", "<a href='/text/data.html?download'>x</a>", "", true, false,
         only(download(origin + "/text/data.html?download", "data.html"))},
        {"default", "<a href='/text/data.html?Download'>x</a>", "", false, true, none},
        {"default", "<a href='/text/page'>x</a>", "{ ctrlKey: true }", true, false,
         only(download(origin + "/text/page", "image-<time>.png"))},
        {"default", "<a href='/text/page'>x</a>", "{ metaKey: true }", true, false,
         only(download(origin + "/text/page", "image-<time>.png"))},
        {"default", "<a href='/text/page'>x</a>", "{ shiftKey: true }", false, true, none},
        {"default", "<a href='blob:" + origin + "/abc' download='x.bin'>x</a>", "", false, true, none},
        {"default", "<a href='https://example.com/photo.png'>x</a>", "", false, true, none},
        // In-page and script links are the page's.
        {"default", "<a href='  #top' target='_blank'>x</a>", "", false, true, none, "_blank"},
        {"default", "<a href='JAVASCRIPT:void(0)'>x</a>", "", false, true, none},
        // Forced internal navigation keeps external plain links in the webview; downloads stay downloads.
        {"force", "<a href='https://example.com/page'>x</a>", "", false, true, none},
        {"force", "<a href='mailto:someone@example.com'>x</a>", "", false, true, none},
        {"force", "<a href='https://example.com/report.pdf'>x</a>", "", true, false,
         only(download("https://example.com/report.pdf", "report.pdf"))},
        // The internal pattern replaces the domain rule.
        {"regex", "<a href='/text?body=out'>x</a>", "", true, false, only(shell(origin + "/text?body=out"))},
        {"regex", "<a href='/text?body=out' target='_blank'>x</a>", "", true, false,
         only(shell(origin + "/text?body=out")), "_blank"},
        {"regex", "<a href='" + other + "/text?body=in'>x</a>", "", false, true, none},
        {"bad regex", "<a href='/text?body=out'>x</a>", "", false, true, none},
        {"bad regex", "<a href='https://example.com/page'>x</a>", "", true, false,
         only(shell("https://example.com/page"))},
        // With new windows on, internal "_blank" links are left as they are for the webview.
        {"new window", "<a href='/text?body=in' target='_blank'>x</a>", "", false, true, none, "_blank"},
        {"new window", "<a href='https://example.com/page' target='_blank'>x</a>", "", true, false,
         only(shell("https://example.com/page")), "_blank"},
    };
    std::map<std::string, platform::Window> windows;
    int n = 0;
    for (const auto& c : cases) {
        if (windows.count(c.variant)) continue;
        auto window = open(c.variant, "", "quab-" + std::to_string(++n));
        windows.emplace(c.variant, window);
    }
    language = js(windows.begin()->second, "navigator.language").get<std::string>();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + ": " + c.html + " " + c.init);
        auto routed = js(windows.at(c.variant), "__route(" + js_text(c.html) + ", " + (*c.init ? c.init : "{}") + ", " +
                                                    (c.pick ? js_text(c.pick) : "null") + ")");
        ASSERT_TRUE(routed.is_object()) << routed;
        EXPECT_EQ(routed["prevented"], c.prevented);
        EXPECT_EQ(routed["reached"], c.reached) << "a router that acts stops the click";
        auto expected = c.calls;
        for (auto& call : expected)
            if (call[0] == "download_file") call[1]["params"]["language"] = language;
        EXPECT_EQ(without_time(routed["calls"]), expected);
        EXPECT_EQ(routed["target"], c.target_after);
    }
}

TEST_F(LinkRouting, UncompilablePatternIsReportedAndTheDomainRuleServes) {
    auto window = open("bad regex", std::string("<script>") + console_recorder + "</script>");
    auto logged = js(window, "__console.filter((entry) => entry[1] === '[Quab] Invalid internal_url_regex pattern:')");
    ASSERT_EQ(logged.size(), 1u) << js(window, "__console");
    EXPECT_EQ(logged[0][0], "error");
    EXPECT_EQ(logged[0][2].get<std::string>().rfind("SyntaxError", 0), 0u) << logged;
}

TEST_F(LinkRouting, SignInAndForcedLinksNavigateInPlace) {
    struct Case {
        const char* variant;
        std::string html;
        std::string destination;
        bool sign_in;
    };
    const Case cases[] = {
        {"default", "<a href='/text/login?body=signed' target='_blank'>x</a>", origin + "/text/login?body=signed",
         true},
        {"default", "<a href='" + other + "/text/signin?body=x'>x</a>", other + "/text/signin?body=x", true},
        {"force", "<a href='" + other + "/text?body=ext' target='_blank'>x</a>", other + "/text?body=ext", false},
        {"force", "<a href='/text?body=new' target='_new'>x</a>", origin + "/text?body=new", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + ": " + c.html);
        auto window = open(c.variant);
        ASSERT_TRUE(record_console(window));
        auto routed =
            js(window, "(() => { const r = __route(" + js_text(c.html) + "); r.console = __console; return r; })()");
        EXPECT_EQ(routed["prevented"], true);
        EXPECT_EQ(routed["reached"], false);
        EXPECT_EQ(routed["calls"], nlohmann::json::array());
        if (c.sign_in) {
            EXPECT_EQ(routed["console"],
                      nlohmann::json::array(
                          {nlohmann::json::array({"log", "[Quab] OAuth URL detected:", c.destination}),
                           nlohmann::json::array({"log", "[Quab] Handling OAuth navigation in-app:", c.destination})}));
        }
        EXPECT_TRUE(wait_for_url(window, c.destination)) << current_url(window);
        EXPECT_EQ(app().windows().size(), 1u);
        close_all_windows();
    }
}

TEST_F(LinkRouting, WindowOpenIsRouted) {
    struct Case {
        const char* variant;
        std::string call;
        const char* returns;  // "self", "null" or nullptr when it does not matter
        nlohmann::json calls;
        const char* hash = nullptr;
    };
    const nlohmann::json none = nlohmann::json::array();
    const Case cases[] = {
        {"default", "window.open('https://example.com/x')", "null", only(shell("https://example.com/x"))},
        {"default", "window.open('" + other + "/text', 'w', 'width=10')", "null", only(shell(other + "/text"))},
        {"default", "window.open('data:text/plain,x')", "null", none},
        {"default", "window.open('#part')", "self", none, "#part"},
        {"default", "window.open('  #two')", "self", none, "#two"},
        {"default", "window.open('JavaScript:void(0)')", nullptr, none},
        // A reference that the page took before the set-up reaches the webview unrouted.
        {"default", "__earlyOpen('https://example.com/early')", "null", none},
        {"force", "window.open('https://example.com/x')", "null", none},
        {"regex", "window.open('/text?body=out')", "null", only(shell(origin + "/text?body=out"))},
    };
    std::map<std::string, platform::Window> windows;
    int n = 0;
    for (const auto& c : cases) {
        if (windows.count(c.variant)) continue;
        windows.emplace(c.variant, open(c.variant, "<script>window.__earlyOpen = window.open;</script>",
                                        "quab-" + std::to_string(++n)));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + ": " + c.call);
        auto& window = windows.at(c.variant);
        auto result = js(window, "(() => { window.__calls = []; const r = " + c.call +
                                     "; return { returns: r === window ? 'self' : r === null ? 'null' : typeof r, "
                                     "calls: __calls, hash: location.hash }; })()");
        if (c.returns) {
            EXPECT_EQ(result["returns"], c.returns);
        }
        EXPECT_EQ(result["calls"], c.calls);
        if (c.hash) {
            EXPECT_EQ(result["hash"], c.hash);
        }
    }
    EXPECT_EQ(app().windows().size(), windows.size()) << "no window was opened";
}

TEST_F(LinkRouting, WindowOpenOfInternalAndSignInAddressesNavigatesInPlace) {
    struct Case {
        std::string call;
        std::string destination;
    };
    const Case cases[] = {
        {"window.open('/text?body=opened')", origin + "/text?body=opened"},
        {"window.open('" + origin + "/text?body=full')", origin + "/text?body=full"},
        // A sign-in popup name: with new windows off the webview opens none, so the page goes.
        {"window.open('/text/x?body=auth', 'login')", origin + "/text/x?body=auth"},
        {"window.open('" + other + "/text?next=/login', 'other')", other + "/text?next=/login"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        auto window = open("default");
        auto result =
            js(window, "(() => { const r = " + c.call + "; return { self: r === window, calls: __calls }; })()");
        EXPECT_EQ(result["self"], true);
        EXPECT_EQ(result["calls"], nlohmann::json::array());
        EXPECT_TRUE(wait_for_url(window, c.destination)) << current_url(window);
        close_all_windows();
    }
}

// The forms of window.open that HTML gives to the page's own function: no address (a blank window,
// the page left alone) and a name that the page resolves itself (a frame, or a keyword for this window).
TEST_F(LinkRouting, WindowOpenFormsThePageResolvesItself) {
    struct Case {
        const char* variant;
        std::string call;
        const char* returns;      // "self", "null", "frame" or "window"
        std::string page_after;   // empty: the page stays where it is
        std::string frame_after;  // empty: the frame stays on its page
    };
    const Case cases[] = {
        {"default", "window.open()", "null", "", ""},
        {"default", "window.open('')", "null", "", ""},
        {"default", "window.open('', 'w', 'width=10')", "null", "", ""},
        {"default", "window.open(undefined, '_blank')", "null", "", ""},
        {"default", "window.open('/text?body=framed', 'pane')", "frame", "", origin + "/text?body=framed"},
        // Another site in the frame: where it went cannot be read from here, but the page stayed.
        {"default", "window.open('" + other + "/text?body=framed', 'pane')", "frame", "", ""},
        {"default", "window.open('" + other + "/text?body=top', '_top')", nullptr, other + "/text?body=top", ""},
        {"default", "window.open('" + other + "/text?body=self', '_SELF')", nullptr, other + "/text?body=self", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + ": " + c.call);
        auto window = open(c.variant);
        std::string page = current_url(window);
        js(window, "document.getElementById('box').innerHTML = \"<input id='typed'><iframe name='pane' "
                   "src='/text?body=pane'></iframe>\";"
                   "document.getElementById('typed').value = 'typed text'; true");
        ASSERT_TRUE(run_until([&] { return js(window, "frames[0].document.body.textContent") == "pane"; }, 5s));
        auto result =
            js(window,
               "(() => { const r = " + c.call +
                   "; return { returns: r === window ? 'self' : r === null ? 'null' : "
                   "r === frames[0] ? 'frame' : typeof r === 'object' ? 'window' : typeof r, calls: __calls }; })()");
        if (c.returns) {
            EXPECT_EQ(result["returns"], c.returns);
        }
        EXPECT_EQ(result["calls"], nlohmann::json::array());
        if (c.page_after.empty()) {
            run_for(300ms);
            EXPECT_EQ(current_url(window), page);
            EXPECT_EQ(js(window, "document.getElementById('typed').value"), "typed text");
        } else {
            EXPECT_TRUE(wait_for_url(window, c.page_after)) << current_url(window);
        }
        if (!c.frame_after.empty()) {
            EXPECT_TRUE(run_until([&] { return js(window, "frames[0].location.href") == c.frame_after; }, 5s))
                << js(window, "document.querySelector('iframe').contentWindow.location.href");
        }
        EXPECT_EQ(app().windows().size(), 1u);
        close_all_windows();
    }
}

class RealClicks : public LinkRouting {
protected:
    RealClicks() { use_private_display(); }
};

TEST_F(RealClicks, NewWindowsOpenAsProgramWindows) {
    auto window = open("new window");
    js(window,
       "document.getElementById('box').innerHTML = \"<button id='b' style='width:200px;height:60px' "
       "onclick=\\\"window.__opened = window.open('/text?body=child')\\\">open</button><br>"
       "<a id='s' href='/text/login?body=popup' style='display:inline-block;width:200px;height:60px'>sign in</a>\"");
    ASSERT_TRUE(focus_window(window));
    ASSERT_TRUE(click_element(window, "#b"));
    ASSERT_TRUE(run_until([] { return app().get_window("quab-1").has_value(); }, 5s)) << "no program window";
    auto child = *app().get_window("quab-1");
    EXPECT_TRUE(wait_for_url(child, origin + "/text?body=child")) << current_url(child);
    EXPECT_EQ(js(window, "window.__opened !== null && window.__opened !== window"), true);

    // A sign-in link opens a popup of the program and leaves the page where it is.
    std::string page = current_url(window);
    ASSERT_TRUE(child.close());
    ASSERT_TRUE(run_until([] { return !app().get_window("quab-1"); }, 5s));
    ASSERT_TRUE(focus_window(window));
    ASSERT_TRUE(click_element(window, "#s"));
    ASSERT_TRUE(run_until([] { return app().get_window("quab-2").has_value(); }, 5s)) << "no sign-in window";
    auto popup = *app().get_window("quab-2");
    EXPECT_TRUE(wait_for_url(popup, origin + "/text/login?body=popup")) << current_url(popup);
    EXPECT_EQ(current_url(window), page);
}

// With program windows, window.open without an address opens a blank one and leaves the page alone.
TEST_F(RealClicks, WindowOpenWithoutAnAddressOpensABlankProgramWindow) {
    auto window = open("new window");
    std::string page = current_url(window);
    js(window,
       "document.getElementById('box').innerHTML = \"<input id='typed'><button id='b' style='width:200px;height:60px' "
       "onclick='window.__opened = window.open()'>open</button>\"; document.getElementById('typed').value = 'typed "
       "text'; true");
    ASSERT_TRUE(focus_window(window));
    ASSERT_TRUE(click_element(window, "#b"));
    ASSERT_TRUE(run_until([] { return app().get_window("quab-1").has_value(); }, 5s)) << "no program window";
    auto blank = *app().get_window("quab-1");
    EXPECT_EQ(js(blank, "location.href"), "about:blank");
    EXPECT_STREQ(gtk_window_get_title(blank.impl()->window), "about:blank");
    EXPECT_EQ(js(window, "window.__opened !== null && window.__opened !== window"), true);
    run_for(300ms);
    EXPECT_EQ(current_url(window), page);
    EXPECT_EQ(js(window, "document.getElementById('typed').value"), "typed text");
}

// Where a real click on a link that asks for a new window ends: the effective target counts (the base
// element's too, in any letter case), and no such click is lost.
TEST_F(RealClicks, NewWindowLinksEndSomewhereVisible) {
    struct Case {
        const char* variant;
        std::string head;
        std::string link;  // attributes of the link
        std::string destination;
        bool program_window;  // else the page itself goes there
    };
    const Case cases[] = {
        {"default", "<base target='_blank'>", "href='/text?body=based'", origin + "/text?body=based", false},
        {"default", "<base target='_BLANK'>", "href='/text?body=caps-base'", origin + "/text?body=caps-base", false},
        {"default", "", "href='/text?body=caps' target='_BLANK'", origin + "/text?body=caps", false},
        {"default", "", "href='/text?body=named' target='nowhere'", origin + "/text?body=named", false},
        {"default", "<base target='nowhere'>", "href='/text?body=named-base'", origin + "/text?body=named-base", false},
        {"new window", "", "href='/text?body=child' target='_blank'", origin + "/text?body=child", true},
        {"new window", "", "href='/text?body=child-caps' target='_Blank'", origin + "/text?body=child-caps", true},
        {"new window", "<base target='_blank'>", "href='/text?body=child-base'", origin + "/text?body=child-base",
         true},
        {"new window", "", "href='/text?body=child-named' target='nowhere'", origin + "/text?body=child-named", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + ": " + c.head + " " + c.link);
        auto window = open(c.variant, c.head);
        std::string page = current_url(window);
        js(window,
           "document.getElementById('box').innerHTML = " +
               js_text("<a id='l' " + c.link + " style='display:inline-block;width:200px;height:60px'>link</a>"));
        ASSERT_TRUE(focus_window(window));
        ASSERT_TRUE(click_element(window, "#l"));
        if (c.program_window) {
            auto opened = [&]() -> std::optional<platform::Window> {
                for (auto& other : app().windows())
                    if (other.label() != "quab" && current_url(other) == c.destination) return other;
                return std::nullopt;
            };
            EXPECT_TRUE(run_until([&] { return opened().has_value(); }, 5s))
                << "no program window on " << c.destination;
            EXPECT_EQ(current_url(window), page);
            EXPECT_EQ(js(window, "__calls"), nlohmann::json::array()) << "nothing for the default browser";
        } else {
            EXPECT_TRUE(wait_for_url(window, c.destination)) << current_url(window);
            EXPECT_EQ(app().windows().size(), 1u);
        }
        close_all_windows();
    }
}

// The shell and URL-opener services add their own bubbling-phase link listeners to every page; the
// router must leave them only the clicks it lets through. Their scripts guard against a second run,
// so adding them here is harmless where the services already install them.
class ServiceLinkListeners : public LinkRouting {
protected:
    platform::Window open_with_listeners() {
        auto window = open("default");
        for (const char* name : {"shell_links.js", "opener_links.js"}) {
            std::ifstream in(std::string(QUAB_FIXTURES_DIR) + "/../../src/page/service_links/" + name);
            std::string source(std::istreambuf_iterator<char>(in), {});
            if (source.empty()) throw std::runtime_error(std::string("cannot read ") + name);
            install_in_page(window, source + "; true");
        }
        // Runs after every listener, so that the page stays where it is.
        js(window, "window.addEventListener('click', (e) => e.preventDefault())");
        return window;
    }
};

TEST_F(ServiceLinkListeners, SeeOnlyWhatTheRouterLetsThrough) {
    auto window = open_with_listeners();
    std::string page = current_url(window);
    struct Case {
        std::string html;
        nlohmann::json calls;
    };
    const Case cases[] = {
        // Handled by the router alone: one call, not two.
        {"<a href='https://example.com/p' target='_blank'>x</a>", only(shell("https://example.com/p"))},
        {"<a href='/text?body=in' target='_new'>x</a>", only(shell(origin + "/text?body=in"))},
        {"<a href='https://example.com/p'>x</a>", only(shell("https://example.com/p"))},
        // Retargeted to the page itself, or left to the webview.
        {"<a href='/text?body=in' target='_blank'>x</a>", nlohmann::json::array()},
        {"<a href='blob:" + origin + "/abc' download='x.bin'>x</a>", nlohmann::json::array()},
        {"<a href='javascript:void(0)' target='_blank'>x</a>", nlohmann::json::array()},
        // An in-page link the router bypasses resolves to the page's own address, which the shell opens.
        {"<a href='#top' target='_blank'>x</a>", only(shell(page + "#top"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        auto calls =
            js(window, "(() => { const box = document.getElementById('box'); box.innerHTML = " + js_text(c.html) +
                           "; window.__calls = []; box.querySelector('a').dispatchEvent(new MouseEvent('click', "
                           "{ bubbles: true, cancelable: true, button: 0 })); return __calls; })()");
        EXPECT_EQ(calls, c.calls);
    }
}

}  // namespace
}  // namespace quab_test
