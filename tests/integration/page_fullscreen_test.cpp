// The fullscreen polyfill in real webviews: the replaced interfaces, the element styled and moved in
// the page, the refused native call on a plain-http page, and the change events and monitor.
#include <gtest/gtest.h>

#include "page_texts.h"
#include "tests/integration/support/harness.h"
#include "tests/support/loopback_server.h"
#include "tests/integration/support/page_eval.h"
#include "tests/integration/support/page_url.h"

namespace quab_test {
namespace {

// Records the change events and the page's unhandled rejections; settle() turns a promise into its outcome.
const char* recorders = R"(
window.changes = [];
for (const type of ['fullscreenchange', 'webkitfullscreenchange']) {
  document.addEventListener(type, (e) => changes.push(['document', type, e.target.nodeName]));
  document.documentElement.addEventListener(type, () => changes.push(['root', type]));
}
window.rejections = [];
window.addEventListener('unhandledrejection', (e) => rejections.push(String(e.reason)));
window.settle = (promise) => promise.then(() => 'resolved', (e) => 'rejected: ' + e);
window.press = (target, init) => {
  const event = new KeyboardEvent('keydown', Object.assign({ bubbles: true, cancelable: true }, init));
  target.dispatchEvent(event);
  return event.defaultPrevented;
};
true)";

// A stand-in for the native window, set before the polyfill takes its handle (it retries every 100 ms
// until the head exists, so a script in the head comes first).
const char* native_stand_in = R"(<script>
window.native = { calls: [], full: false };
const nativeHandle = {
  setFullscreen(value) { native.calls.push(value); native.full = value; return Promise.resolve(); },
  isFullscreen() { return Promise.resolve(native.full); },
};
pageBridge.currentWindow = () => nativeHandle;
</script>)";

// The outcome settle() gives for a native call refused on a plain-http page. The exit test
// compares it whole; the rejection test cuts off the prefix, which settle() adds and the page's
// own error text lacks.
const std::string refused = "rejected: Command plugin:window|set_fullscreen not allowed by ACL";

// An app-local page: its origin is granted the window commands in the main window.
const bool local_player_added = add_app_asset(
    "/page-fullscreen-player.html",
    R"(<!doctype html><html><head></head><body><div id="box"><video id="clip" width="40" height="30"></video></div></body></html>)");

// Each test gets its own server and its own page with the recorders installed. The loopback pages
// are refused the native window command, so tests on them see the in-page part of the polyfill;
// the last two tests provide a window handle that works.
class FullscreenPolyfill : public testing::Test {
protected:
    void TearDown() override { close_all_windows(); }

    // The head is separate from the body because a script in it runs before the polyfill sets
    // itself up, which is how a test can put its own window handle in place.
    platform::Window open(const std::string& head, const std::string& body) {
        return open_url(
            html_page_url(server, "<!doctype html><html><head>" + head + "</head><body>" + body + "</body></html>"));
    }

    // Opens the page and returns once the polyfill is in place, so a test cannot call the
    // browser's own fullscreen functions by being too early. It takes a full URL or, for an app
    // asset, a bare file name.
    platform::Window open_url(const std::string& url) {
        auto window = open_configured(config_for(url));
        bool installed = run_until(
            [&] {
                // The browser defines fullscreenElement on the document's prototype. A property on
                // the document object itself therefore shows that the polyfill has put its own
                // there.
                auto own = eval(window, "Boolean(Object.getOwnPropertyDescriptor(document, 'fullscreenElement'))", 2s);
                return own && *own == true;
            },
            3s);
        // An exception is used because the ASSERT macros need a function returning void.
        // GoogleTest reports it as a failure of the running test.
        if (!installed) throw std::runtime_error("the polyfill did not set itself up");
        // The listeners are added after the setup, and each test begins with empty lists of
        // changes and rejections.
        install_in_page(window, recorders);
        return window;
    }

    // Destroyed after TearDown has closed the windows, so the server outlives the pages loaded
    // from it.
    LoopbackServer server;
};

TEST_F(FullscreenPolyfill, ReplacesTheInterfacesAndAddsItsStyleOnce) {
    auto window = open("", "<p>page</p>");
    // For each property, own() returns whether it is configurable, the type of its getter, whether
    // it lacks a setter, and its current value. Built-in functions contain the words native code
    // when turned into a string, which is how a replaced function is told from the browser's own.
    auto interfaces = js(window, R"((() => {
        const own = (name) => {
          const d = Object.getOwnPropertyDescriptor(document, name);
          return d ? [d.configurable, typeof d.get, d.set === undefined, document[name]] : null;
        };
        const request = Element.prototype.requestFullscreen;
        return {
          enabled: own('fullscreenEnabled'), webkitEnabled: own('webkitFullscreenEnabled'),
          element: own('fullscreenElement'), webkitElement: own('webkitFullscreenElement'),
          current: own('webkitCurrentFullScreenElement'),
          requests: !/native code/.test(String(request)) && Element.prototype.webkitRequestFullscreen === request &&
            Element.prototype.webkitRequestFullScreen === request,
          exits: ['exitFullscreen', 'webkitExitFullscreen', 'webkitCancelFullScreen'].every(
            (name) => Object.prototype.hasOwnProperty.call(document, name) && !/native code/.test(String(document[name]))),
        };
      })())");
    EXPECT_EQ(interfaces["enabled"], nlohmann::json({true, "function", true, true}));
    EXPECT_EQ(interfaces["webkitEnabled"], nlohmann::json({true, "function", true, true}));
    // The last entry is the value read from the property: null while nothing is fullscreen, where
    // the two enabled properties give true.
    EXPECT_EQ(interfaces["element"], nlohmann::json({true, "function", true, nullptr}));
    EXPECT_EQ(interfaces["webkitElement"], nlohmann::json({true, "function", true, nullptr}));
    EXPECT_EQ(interfaces["current"], nlohmann::json({true, "function", true, nullptr}));
    // The three request names have to be one and the same function, so old and new spellings
    // cannot behave differently. The exit names are checked just for being replaced.
    EXPECT_EQ(interfaces["requests"], true);
    EXPECT_EQ(interfaces["exits"], true);

    // Three rules, every declaration important.
    auto rules = js(window, R"((() => {
        const style = document.getElementById('quab-fullscreen-style');
        return [style.parentElement.tagName].concat(Array.from(style.sheet.cssRules).map((rule) => [rule.selectorText,
          Array.from(rule.style).every((p) => rule.style.getPropertyPriority(p) === 'important')]));
      })())");
    // The first entry is the parent of the style element, the others are selector and importance.
    // Without the importance an element's inline style, such as a fixed width, would win over the
    // fullscreen size.
    EXPECT_EQ(rules, nlohmann::json::parse(R"(["HEAD", ["body.quab-fullscreen-active", true],
        [".quab-fullscreen-element", true], [".quab-fullscreen-element video", true]])"));

    auto source = nlohmann::json(std::string(quab::embedded::src_page_fullscreen_js())).dump();
    // Keeps the function installed by the first run, then runs the script again in the global
    // scope. A second installation would put a new function in its place and fail the identity
    // check below.
    js(window, "window.firstRequest = Element.prototype.requestFullscreen; (0, eval)(" + source + "); true");
    // The script can wait for the head and try again every 100 ms, so a second setup might come
    // late. This leaves time for two such tries.
    run_for(250ms);
    EXPECT_EQ(js(window, "Element.prototype.requestFullscreen === firstRequest"), true) << "runs once per page";
    EXPECT_EQ(js(window, "document.querySelectorAll('#quab-fullscreen-style').length"), 1);
}

TEST_F(FullscreenPolyfill, RefusedNativeCallLeavesTheElementEnlargedInThePage) {
    // The player stands between two siblings and has an inline style, so the test can tell both
    // whether it returns to its exact place and whether its own style comes through unchanged.
    auto window = open(
        "",
        R"(<div id="wrap"><span id="before"></span><div id="player" style="width: 50px; margin-top: 3px;">video</div><span id="after"></span></div><p id="tail"></p>)");
    // The request is awaited through settle(), which turns a rejection into text, so a failing
    // call appears in the comparison and does not abort the script.
    auto entered = js_async(window, R"(
        const player = document.getElementById('player');
        const outcome = await settle(player.requestFullscreen({ navigationUI: 'hide' }));
        const style = getComputedStyle(player);
        return {
          outcome, element: document.fullscreenElement === player && document.webkitFullscreenElement === player &&
            document.webkitCurrentFullScreenElement === player,
          last: document.body.lastElementChild === player, classes: player.className, body: document.body.className,
          position: style.position, covers: style.width === innerWidth + 'px' && style.height === innerHeight + 'px',
          z: style.zIndex, background: style.backgroundColor, overflow: getComputedStyle(document.body).overflow,
        };)");
    // The request resolves although the native call is refused: the page's part does not depend on
    // the window. covers being true shows that the inline width of 50px was overruled, and last
    // that the element was moved to the end of the body.
    EXPECT_EQ(entered, nlohmann::json({{"outcome", "resolved"},
                                       {"element", true},
                                       {"last", true},
                                       {"classes", "quab-fullscreen-element"},
                                       {"body", "quab-fullscreen-active"},
                                       {"position", "fixed"},
                                       {"covers", true},
                                       {"z", "2147483647"},
                                       {"background", "rgb(0, 0, 0)"},
                                       {"overflow", "hidden"}}));
    // The refusal surfaces in the page as an unhandled rejection, and no change event fires.
    ASSERT_TRUE(run_until(
        [&] {
            auto count = eval(window, "rejections.length");
            return count && *count == 1;
        },
        3s));
    // Checking the text as well as the count makes sure that the one rejection is the refused
    // window command and not some other error.
    EXPECT_EQ(js(window, "rejections[0]"), refused.substr(std::string("rejected: ").size()));

    auto exited = js_async(window, R"(
        const player = document.getElementById('player');
        const outcome = await settle(document.exitFullscreen());
        return { outcome, element: document.fullscreenElement, back: document.getElementById('before').nextElementSibling === player,
                 classes: player.className, body: document.body.className, inline: player.style.cssText };)");
    // Unlike the request, exit passes the refusal on to its caller. The page is restored all the
    // same: the player is back between its siblings, the classes are gone and the inline style is
    // what it was.
    EXPECT_EQ(exited, nlohmann::json({{"outcome", refused},
                                      {"element", nullptr},
                                      {"back", true},
                                      {"classes", ""},
                                      {"body", ""},
                                      {"inline", "width: 50px; margin-top: 3px;"}}));
    // Leaves time for a late event before checking that none came. The native window did not
    // change, so neither entering nor leaving is announced.
    run_for(200ms);
    EXPECT_EQ(js(window, "changes"), nlohmann::json::array());
}

TEST_F(FullscreenPolyfill, EscapeEndsTheRequestAndStillReachesThePage) {
    auto window = open("", R"(<div><video id="clip"></video></div>)");
    // Added in the bubbling phase on the body, so it records the Escape key only if the polyfill
    // lets the event go on to the page.
    js(window, "window.keys = []; document.body.addEventListener('keydown', (e) => keys.push(e.key))");
    // Nothing requested: Escape and exit change nothing, and exit makes no native call that could be refused.
    EXPECT_EQ(js(window, "press(document.body, { key: 'Escape' })"), false);
    EXPECT_EQ(js_async(window, "return await settle(document.webkitExitFullscreen());"), "resolved");

    // The call returns a promise, which is not awaited here; the closing true gives the evaluation
    // a plain value as its result.
    js(window, "document.getElementById('clip').webkitRequestFullScreen(); true");
    EXPECT_EQ(js(window, "document.fullscreenElement.id"), "clip");
    EXPECT_EQ(js(window, "press(document.body, { key: 'Escape' })"), false) << "not cancelled";
    // One key press has to undo all of it: no fullscreen element, the video back in its div, and
    // no class left on it.
    EXPECT_EQ(js(window, "[document.fullscreenElement, document.getElementById('clip').parentElement.tagName, "
                         "document.getElementById('clip').className]"),
              nlohmann::json({nullptr, "DIV", ""}));
    // One entry from the press with nothing requested and one from the press that ended the
    // request.
    EXPECT_EQ(js(window, "keys"), nlohmann::json({"Escape", "Escape"}));
    // Escape has already ended the request, so this exit has nothing to end. If the request were
    // still held, the native call would be refused and the outcome would be a rejection.
    EXPECT_EQ(js_async(window, "return await settle(document.webkitCancelFullScreen());"), "resolved");
}

TEST_F(FullscreenPolyfill, WholePageRequestsShowTheVideoThatMatters) {
    auto window = open("", "");
    // Each page: which element is styled for a request on the root element, and whether it left its place.
    // A stand-in for playback marks a video as playing.
    struct Case {
        // name labels failures, and body is the markup for the case. styled is the id of the
        // element that gets the fullscreen class, or its tag name if it has no id, and moved says
        // whether that element was taken to the end of the body.
        const char* name;
        const char* body;
        const char* styled;
        bool moved;
    } cases[] = {
        {"no video", "<p id='text'>text</p>", "HTML", false},
        {"larger paused video later",
         "<div><video id='small' width='40' height='30'></video></div>"
         "<div><video id='large' width='400' height='300'></video></div>",
         "large", true},
        {"playing video after a larger one",
         "<div><video id='large' width='400' height='300'></video></div>"
         "<div><video id='small' class='playing' width='40' height='30'></video></div>",
         "small", true},
        {"larger paused video after the playing one",
         "<div><video id='large' width='400' height='300'></video></div>"
         "<div><video id='small' class='playing' width='40' height='30'></video></div>"
         "<div><video id='medium' width='80' height='60'></video></div>",
         "medium", true},
        {"video in the body itself", "<video id='direct' width='40' height='30'></video><p id='text'>text</p>",
         "direct", false},
    };
    // The expected choices fit one pass in document order in which a later video wins if it is
    // playing or larger than the one held. In the fourth case large gives way to small, which is
    // playing, and small to medium, whose 80 by 60 exceeds 40 by 30.
    for (const auto& c : cases) {
        // Defining paused on the element itself hides the getter it inherits, so a video counts as
        // playing without any media being loaded. The body is replaced for each case, so nothing
        // carries over.
        js(window, std::string("document.body.innerHTML = ") + nlohmann::json(c.body).dump() +
                       "; for (const v of document.querySelectorAll('video.playing')) "
                       "Object.defineProperty(v, 'paused', { value: false }); true");
        // The elements and their parents are noted before the request, for comparison during and
        // after it. moved comes out true or false only if the two tests of position agree and is
        // null otherwise, which matches neither expectation. A video directly in the body counts
        // as in place, because its parent stays the same.
        auto shown = js_async(window, R"(
            const before = Array.from(document.body.querySelectorAll('*'));
            const parents = new Map(before.map((e) => [e, e.parentElement]));
            await document.documentElement.requestFullscreen();
            const styled = document.querySelector('.quab-fullscreen-element');
            const inPlace = styled === document.documentElement || styled.parentElement === parents.get(styled);
            const atEnd = parents.get(styled) !== document.body && document.body.lastElementChild === styled;
            const result = {
              styled: styled.id || styled.tagName, element: document.fullscreenElement === document.documentElement,
              moved: atEnd && !inPlace ? true : inPlace && !atEnd ? false : null, body: document.body.className,
            };
            await settle(document.exitFullscreen());
            result.restored = document.querySelectorAll('.quab-fullscreen-element, .quab-fullscreen-active').length === 0 &&
              Array.from(document.body.querySelectorAll('*')).every((e, i) => e === before[i]);
            return result;)");
        EXPECT_EQ(shown["styled"], c.styled) << c.name;
        // The page asked for the root element, so that is what fullscreenElement reports, even
        // where a video is the element styled.
        EXPECT_EQ(shown["element"], true) << c.name;
        EXPECT_EQ(shown["body"], "quab-fullscreen-active") << c.name;
        // Requires that no fullscreen class is left and that the elements are in the same order as
        // before the request, so a video put back in the wrong spot fails.
        EXPECT_EQ(shown["restored"], true) << c.name;
        EXPECT_EQ(shown["moved"], c.moved) << c.name;
    }
    // A request on the body with no video styles the body where it stands.
    js(window, "document.body.innerHTML = '<p>text</p>'; document.body.requestFullscreen(); true");
    // With no video to prefer, the body is both the styled element and the one marked as active,
    // so it carries both classes and stays under the html element.
    EXPECT_EQ(js(window, "[document.body.className, document.body.parentElement.tagName, document.fullscreenElement "
                         "=== document.body]"),
              nlohmann::json({"quab-fullscreen-element quab-fullscreen-active", "HTML", true}));
}

TEST_F(FullscreenPolyfill, ElementsReturnToWhatIsLeftOfTheirPlace) {
    auto window =
        open("", R"(<section id="home"><b id="first"></b><div id="item">item</div><i id="next"></i></section>)");
    // The place is remembered as a parent and a next sibling, and either may change in the
    // meantime. While the sibling is still in that parent, the element goes in front of it.
    // Otherwise it goes to the end of the parent, and if the parent has left the page too, to the
    // body.
    struct Case {
        const char* name;
        const char* meanwhile;  // what the page does while the element is fullscreen
        const char* parent;     // where the element ends up, after which sibling, and whether in the page
        const char* previous;
        bool connected;
    } cases[] = {
        {"untouched place", "", "home", "first", true},
        {"next sibling removed", "document.getElementById('next').remove();", "home", "last", true},
        {"next sibling moved elsewhere", "document.body.prepend(document.getElementById('next'));", "home", "last",
         true},
        {"parent and next sibling gone",
         "document.getElementById('next').remove(); document.getElementById('home').remove();", "BODY", "", true},
        // The sibling still marks the place, so the element leaves with its parent.
        {"parent gone with the next sibling", "document.getElementById('home').remove();", "home", "first", false},
    };
    // The extra element last tells the two outcomes apart: in front of next the item follows
    // first, while at the end of the section it follows last.
    const char* reset =
        "document.body.innerHTML = '<section id=\"home\"><b id=\"first\"></b><div id=\"item\">item</div>"
        "<i id=\"next\"></i><u id=\"last\"></u></section>'; true";
    for (const auto& c : cases) {
        js(window, reset);
        // The change made by the page is spliced in between the request and the exit, while the
        // item is at the end of the body. Exit rejects on this page, so settle() keeps the script
        // going to the measurements.
        auto place = js_async(window, std::string(R"(
            const item = document.getElementById('item');
            await item.requestFullscreen();
            )") + c.meanwhile + R"(
            await settle(document.exitFullscreen());
            const previous = item.previousElementSibling;
            return [item.parentElement.id || item.parentElement.tagName, previous ? previous.id : '',
                    item.className, item.isConnected];)");
        // The id of the parent, or its tag name where it has none, which is how the fallback to
        // the body shows up as BODY.
        EXPECT_EQ(place[0], c.parent) << c.name;
        EXPECT_EQ(place[1], c.previous) << c.name;
        EXPECT_EQ(place[2], "") << c.name;
        // An item put back into a section that was itself removed has the right parent but is not
        // in the document, so being connected is checked separately.
        EXPECT_EQ(place[3], c.connected) << c.name;
    }
    // A second request puts the first element back before styling the second.
    js(window, reset);
    // The state is taken between the second request and the exit, when the first element must
    // already be home and without its class while the second is styled.
    auto second = js_async(window, R"(
        const item = document.getElementById('item');
        const last = document.getElementById('last');
        await item.requestFullscreen();
        await last.requestFullscreen();
        const during = [item.parentElement.id, item.className, last.className, document.fullscreenElement.id];
        await settle(document.exitFullscreen());
        return during.concat([last.parentElement.id, document.getElementById('home').lastElementChild.id,
                              document.querySelectorAll('.quab-fullscreen-element').length]);)");
    // The first four values are from during the second request, the last three from after the
    // exit: last is again the final child of the section and no element is styled.
    EXPECT_EQ(second, nlohmann::json({"home", "", "quab-fullscreen-element", "last", "home", "last", 0}));
}

TEST_F(FullscreenPolyfill, ChangeEventsAndTheMonitorFollowTheNativeWindow) {
    // The scripted handle records each setFullscreen call and resolves at once, so these native
    // calls succeed and the change events can be observed without a real window changing size.
    auto window = open(native_stand_in,
                       R"(<div id="box"><video id="clip" width="40" height="30"></video></div><p id="tail"></p>)");
    // A request on the root: the video fills the window, the events go to the root element.
    js(window, "document.documentElement.requestFullscreen(); true");
    // A change gives six records. For each of the two types one event goes to the document, giving
    // one record, and one goes to the element and bubbles, giving one at the root and one at the
    // document.
    ASSERT_TRUE(run_until(
        [&] {
            auto count = eval(window, "changes.length");
            return count && *count == 6;
        },
        2s));
    auto entered = nlohmann::json::parse(R"([
        ["document", "fullscreenchange", "#document"], ["root", "fullscreenchange"],
        ["document", "fullscreenchange", "HTML"],
        ["document", "webkitfullscreenchange", "#document"], ["root", "webkitfullscreenchange"],
        ["document", "webkitfullscreenchange", "HTML"]])");
    EXPECT_EQ(js(window, "changes"), entered);
    // One native call with true. The root is reported as the fullscreen element, while the video
    // is the one moved to the end of the body.
    EXPECT_EQ(js(window, "[native.calls, document.fullscreenElement.tagName, document.body.lastElementChild.id]"),
              nlohmann::json({nlohmann::json({true}), "HTML", "clip"}));

    // The window leaves fullscreen by other means: within the monitor's 500 ms the page follows.
    js(window, "native.full = false; changes = []; true");
    ASSERT_TRUE(run_until(
        [&] {
            auto count = eval(window, "changes.length");
            return count && *count == 6;
        },
        1500ms));
    // Leaving sends the same events to the same targets in the same order as entering, so a page
    // has to read fullscreenElement to tell which of the two happened.
    EXPECT_EQ(js(window, "changes"), entered);
    // Following the window also runs the exit, which is where the second native call, with false,
    // comes from. The video is back in its box.
    EXPECT_EQ(js(window,
                 "[native.calls, document.fullscreenElement, document.getElementById('clip').parentElement.id]"),
              nlohmann::json({nlohmann::json({true, false}), nullptr, "box"}));

    // An element's own request: its listener hears each type once; exit resolves after the events.
    auto own = js_async(window, R"(
        changes = [];
        const clip = document.getElementById('clip');
        const heard = [];
        clip.addEventListener('fullscreenchange', () => heard.push('fullscreenchange'));
        clip.addEventListener('webkitfullscreenchange', () => heard.push('webkitfullscreenchange'));
        await clip.requestFullscreen();
        while (changes.length < 6) await new Promise((r) => setTimeout(r, 10));
        await document.exitFullscreen();
        return [heard, changes.length, native.calls];)");
    // Twelve records are six for entering and six for leaving. The clip hears each type once per
    // change because the event sent to the document does not pass through it. The four native
    // calls include the two from the first half of the test.
    EXPECT_EQ(own, nlohmann::json::parse(R"([["fullscreenchange", "webkitfullscreenchange", "fullscreenchange",
        "webkitfullscreenchange"], 12, [true, false, true, false]])"));
    // After exit the monitor is stopped: nothing more happens.
    run_for(700ms);
    // The wait is longer than the monitor's 500 ms interval, so a monitor still running would have
    // looked at the window at least once by now.
    EXPECT_EQ(js(window, "[changes.length, native.calls.length]"), nlohmann::json({12, 4}));
}

TEST_F(FullscreenPolyfill, AppLocalPageInTheMainWindowReachesTheNativeWindow) {
    // The asset is registered during static initialisation, before any test runs. If that failed
    // the page could not load, so the test stops here with a clear cause.
    ASSERT_TRUE(local_player_added);
    auto window = open_url("page-fullscreen-player.html");
    // The grant depends on the page's origin, so this has to hold before a successful native call
    // can mean anything.
    ASSERT_EQ(js(window, "location.href"), "quab://localhost/page-fullscreen-player.html");
    js(window, "document.documentElement.requestFullscreen(); true");
    ASSERT_TRUE(run_until(
        [&] {
            auto count = eval(window, "changes.length");
            return count && *count == 6;
        },
        3s))
        << "the granted call succeeds and the change events follow";
    // On the loopback pages the same request leaves one rejection here, so an empty list shows
    // that the command was accepted.
    EXPECT_EQ(js(window, "rejections"), nlohmann::json::array());
    // Whether or not a window manager let the window go fullscreen, it is not fullscreen now: the
    // monitor ends the page's fullscreen too.
    ASSERT_TRUE(window.set_fullscreen(false));
    EXPECT_TRUE(run_until(
        [&] {
            // Twelve records are the six for entering and six for leaving. All conditions are in
            // one expression, so the wait ends when they hold together and not while the page is
            // half restored.
            auto state = eval(window, "changes.length === 12 && document.fullscreenElement === null && "
                                      "document.getElementById('clip').parentElement.id === 'box' && "
                                      "document.getElementById('clip').className === ''");
            return state && *state == true;
        },
        3s));
}

}  // namespace
}  // namespace quab_test
