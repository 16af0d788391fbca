// The notification and badge bridge in real webviews: page notifications shown by a real desktop
// notification daemon, the automatic badge and its clearing, the badging calls, the notification
// object, and the click approximated by the window's focus.
#include <gtest/gtest.h>

#include "src/app/invoke/badge.h"
#include "tests/integration/support/notification_daemon.h"
#include "tests/integration/support/page_tools.h"

namespace quab_test {
namespace {

// Drives the page's replacements for notifications and app badges in a live webview and checks
// them from both ends. On the page side, record_calls collects each command as a [name, args] pair
// in `__calls`; on the native side, the tests read quab::badge_counter and what the notification
// daemon received. A test opens its page, installs the recorder, runs script through js, run_async
// or calls_of, and compares JSON. The lists given to record_calls decide which commands the
// recorder answers or refuses itself, so a test that reads the native counter passes an empty
// list.
const std::vector<std::string> badge_commands = {"increment_dock_badge", "set_dock_badge", "set_dock_badge_label",
                                                 "clear_dock_badge"};

// Without args the second element is JSON null, so call("clear_dock_badge") equals
// ["clear_dock_badge", null], the form in which a command sent without arguments is recorded.
nlohmann::json call(const char* name, const nlohmann::json& args = nullptr) {
    return nlohmann::json::array({name, args});
}

// A list of calls; braces alone would read [name, args] pairs as an object.
template <class... Calls>
nlohmann::json calls(Calls... each) {
    // The fold pushes from left to right, so the list keeps the order in which the calls are
    // expected.
    auto list = nlohmann::json::array();
    (list.push_back(std::move(each)), ...);
    return list;
}

class NotificationBridge : public testing::Test {
protected:
    // The counter belongs to the process, not to a window, so a count left by an earlier test
    // would upset the exact values awaited here.
    void SetUp() override { quab::badge_counter = 0; }
    // Runs before the fixture's members are destroyed, so the windows close while the server
    // behind their pages still exists.
    void TearDown() override { close_all_windows(); }

    platform::Window open(const std::string& head = "", const std::string& body = "<p id='p'>page</p>") {
        return open_configured(config_for(
            html_page_url(server, "<!doctype html><html><head>" + head + "</head><body>" + body + "</body></html>")));
    }

    // A script error comes back as the text "<message>" instead of being dereferenced, so the
    // comparison fails and prints the reason.
    static nlohmann::json js(platform::Window& window, const std::string& script) {
        auto value = eval(window, script);
        return value ? *value : nlohmann::json("<" + value.error() + ">");
    }

    // Runs the statements, lets the page's promises settle and returns the calls they made.
    static nlohmann::json calls_of(platform::Window& window, const std::string& statements) {
        // The list is emptied first, so a step sees only its own calls. The 50 ms pause is needed
        // because a notification's badge call follows once the send has been answered; reading at
        // once could miss it.
        auto calls = run_async(window, "window.__calls = []; " + statements +
                                           "; await new Promise((r) => setTimeout(r, 50)); return __calls;");
        return calls ? *calls : nlohmann::json("<" + calls.error() + ">");
    }

    LoopbackServer server;
};

// The inline head script takes its values while the page is still being parsed, so replacements
// installed after load would be too late for this test.
TEST_F(NotificationBridge, ReplacementsAreInPlaceBeforeTheSiteScripts) {
    auto window = open("<script>window.__early = [typeof Notification.requestPermission, Notification.permission, "
                       "typeof navigator.setAppBadge, typeof navigator.clearAppBadge];</script>");
    EXPECT_EQ(js(window, "__early"), nlohmann::json::array({"function", "granted", "function", "function"}));
}

TEST_F(NotificationBridge, NotificationsReachTheDesktopAndRaiseTheBadgeUntilTheNextClick) {
    NotificationDaemon daemon;
    auto window = open();
    // Nothing is answered by the recorder: the calls are noted and still go on to the application,
    // which the daemon and the counter below depend on.
    ASSERT_TRUE(record_calls(window, {}));
    js(window, "new Notification('Hello', { body: 'World' })");
    ShownNotification shown;
    ASSERT_TRUE(daemon.wait_for("Hello", shown));
    EXPECT_EQ(shown.body, "World");
    EXPECT_EQ(shown.app_name, "quabtest");
    // The badge is raised by a second command after the notification is sent, so the daemon may
    // have it before the counter moves; hence the wait.
    ASSERT_TRUE(run_until([] { return quab::badge_counter == 1; }, 3s));
    js(window, "new Notification('Again')");
    ASSERT_TRUE(daemon.wait_for("Again", shown));
    ASSERT_TRUE(run_until([] { return quab::badge_counter == 2; }, 3s));
    js(window, "document.getElementById('p').click()");
    EXPECT_TRUE(run_until([] { return quab::badge_counter == 0; }, 3s));
    // Only the names are compared. Two increments are undone by a single clear, and each increment
    // follows its own notification.
    EXPECT_EQ(js(window, "__calls.map((c) => c[0])"),
              nlohmann::json::array({"send_notification", "increment_dock_badge", "send_notification",
                                     "increment_dock_badge", "clear_dock_badge"}));
}

// All steps run in one page and each starts from the badge state the previous one left, so moving
// or removing a step changes what the later ones should expect.
TEST_F(NotificationBridge, AutomaticBadgeLeavesABadgeThePageManages) {
    auto window = open("", "<p id='p'>page</p><a id='out' href='https://example.com/'>out</a>");
    auto answered = badge_commands;
    answered.insert(answered.end(), {"send_notification", "plugin:shell|open"});
    ASSERT_TRUE(record_calls(window, answered));
    const auto notify = "new Notification('n')";
    const auto click = "document.getElementById('p').click()";
    // The event is sent to the body and must bubble to reach a listener on the document or the
    // window.
    const auto key = "document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true }))";
    // A missing body and icon are sent as empty strings, not left out.
    const auto sent = call("send_notification", {{"params", {{"title", "n"}, {"body", ""}, {"icon", ""}}}});
    const auto increment = call("increment_dock_badge");
    const auto clear = call("clear_dock_badge");
    const auto none = nlohmann::json::array();
    struct Step {
        std::string statements;
        nlohmann::json calls;
    };
    // Traced around the page's own count: a notification normally makes two calls, but after
    // setAppBadge(3) it makes only the send, and a click makes none. clearAppBadge() hands the
    // badge back, so the next notification makes two calls again and the next click clears.
    const Step steps[] = {
        {notify, calls(sent, increment)},
        {notify, calls(sent, increment)},
        {click, calls(clear)},  // once, for both notifications
        {click, none},
        {notify, calls(sent, increment)},
        {key, calls(clear)},
        {key, none},
        // A click that the router stops clears all the same.
        {notify, calls(sent, increment)},
        {"document.getElementById('out').click()",
         calls(clear, call("plugin:shell|open", {{"path", "https://example.com/"}}))},
        // The page's own count: notifications and clicks leave it alone.
        {"navigator.setAppBadge(3)", calls(call("set_dock_badge", {{"count", 3}}))},
        {notify, calls(sent)},
        {click, none},
        {"navigator.clearAppBadge()", calls(clear)},
        {notify, calls(sent, increment)},
        {click, calls(clear)},
        // The dot label is the page's too, until a count of nothing.
        {"navigator.setAppBadge()", calls(call("set_dock_badge_label", {{"label", "\u2022"}}))},
        {notify, calls(sent)},
        {"navigator.setAppBadge(0)", calls(clear)},
        {notify, calls(sent, increment)},
        {click, calls(clear)},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.statements);
        EXPECT_EQ(calls_of(window, step.statements), step.calls);
    }
}

// Each argument is checked for the command sent, the way the promise settles and the native
// counter afterwards.
TEST_F(NotificationBridge, SetAppBadgeNormalizesTheCount) {
    auto window = open();
    ASSERT_TRUE(record_calls(window, {}));
    struct Case {
        const char* argument;
        nlohmann::json calls;  // none and a rejection when empty
        // The native count expected afterwards; -1 is no count but marks an argument that must be
        // rejected.
        std::int64_t counter;
    };
    // The script below adds the "TypeError: " prefix only for a real TypeError, so this one string
    // checks both the error's class and its message.
    const std::string type_error = "TypeError: Badge count must be a finite number.";
    const auto clear = nlohmann::json::array({call("clear_dock_badge")});
    const auto count = [](int n) { return nlohmann::json::array({call("set_dock_badge", {{"count", n}})}); };
    // Fractions are dropped before the zero test: 2.7 becomes 2, while 0.5 becomes 0 and clears.
    // 1000000 is held to 99999 and negatives clear. A missing argument and undefined both ask for
    // the dot, which leaves the counter at 0; '5' and null are rejected, not converted to numbers.
    const Case cases[] = {
        {"2.7", count(2), 2},
        {"1000000", count(99999), 99999},
        {"1", count(1), 1},
        {"0.5", clear, 0},
        {"0", clear, 0},
        {"-3", clear, 0},
        {"", nlohmann::json::array({call("set_dock_badge_label", {{"label", "\u2022"}})}), 0},
        {"undefined", nlohmann::json::array({call("set_dock_badge_label", {{"label", "\u2022"}})}), 0},
        {"'5'", nlohmann::json::array(), -1},
        {"null", nlohmann::json::array(), -1},
        {"NaN", nlohmann::json::array(), -1},
        {"Infinity", nlohmann::json::array(), -1},
        {"{}", nlohmann::json::array(), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        // No case expects 42 as a result, so finding it afterwards shows that no command changed
        // the counter.
        quab::badge_counter = 42;
        // The argument is pasted in as source text, so the empty string gives a call with no
        // argument at all. String() turns the promise's undefined into text that can be compared
        // as JSON.
        auto result = run_async(window, std::string("window.__calls = []; let outcome;"
                                                    "try { outcome = { resolved: String(await navigator.setAppBadge(") +
                                            c.argument +
                                            ")) }; } catch (e) { outcome = { rejected: "
                                            "(e instanceof TypeError ? 'TypeError: ' : '') + e.message }; }"
                                            "outcome.calls = __calls; return outcome;");
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ((*result)["calls"], c.calls);
        if (c.counter < 0) {
            EXPECT_EQ((*result)["rejected"], type_error);
            EXPECT_EQ(quab::badge_counter, 42) << "nothing is sent";
        } else {
            EXPECT_EQ((*result)["resolved"], "undefined");
            // Read without waiting, so the promise must settle only after the application has
            // handled the command.
            EXPECT_EQ(quab::badge_counter, c.counter);
        }
    }
    // Refused badge commands never fail towards the page.
    ASSERT_TRUE(record_calls(window, {}, badge_commands));
    // Here the recorder refuses the badge commands. A rejection passed on to the page would throw
    // at the await, and no array would be returned.
    auto quiet = run_async(window,
                           "return [String(await navigator.setAppBadge(4)), String(await navigator.setAppBadge()),"
                           "String(await navigator.clearAppBadge())];");
    EXPECT_EQ(*quiet, nlohmann::json::array({"undefined", "undefined", "undefined"}));
}

TEST_F(NotificationBridge, NotificationObjectAndItsArguments) {
    auto window = open();
    ASSERT_TRUE(record_calls(window, {"send_notification", "increment_dock_badge"}));
    std::string origin = server.origin();
    struct Case {
        const char* construct;
        nlohmann::json params;
    };
    // An icon that starts with a slash gets the page's origin in front, while 'i.png' and a full
    // address pass unchanged. The tag is not sent on. The second case leaves out `new` and must
    // work the same.
    const Case cases[] = {
        {"new Notification('t')", {{"title", "t"}, {"body", ""}, {"icon", ""}}},
        {"Notification('plain', { body: 'b', icon: '/i.png' })",
         {{"title", "plain"}, {"body", "b"}, {"icon", origin + "/i.png"}}},
        {"new Notification('t', { icon: 'https://e.com/i.png', tag: 'x' })",
         {{"title", "t"}, {"body", ""}, {"icon", "https://e.com/i.png"}}},
        {"new Notification('t', { icon: 'i.png' })", {{"title", "t"}, {"body", ""}, {"icon", "i.png"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.construct);
        // onshow is set after construction, so it can fire only if the object calls it later. The
        // object is not an instance of Notification, and its unset handlers read as null.
        auto result = run_async(window, std::string("window.__calls = []; const n = ") + c.construct +
                                            "; const shown = []; n.onshow = (e) => shown.push(e.type);"
                                            "await new Promise((r) => setTimeout(r, 50));"
                                            "return { calls: __calls, shown, plain: !(n instanceof Notification), "
                                            "fields: [n.onclick, n.onclose, n.onerror], close: typeof n.close };");
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ((*result)["calls"], nlohmann::json::array({call("send_notification", {{"params", c.params}}),
                                                             call("increment_dock_badge")}));
        EXPECT_EQ((*result)["shown"], nlohmann::json::array({"show"})) << "onshow after the badge";
        EXPECT_EQ((*result)["plain"], true);
        EXPECT_EQ((*result)["fields"], nlohmann::json::array({nullptr, nullptr, nullptr}));
        EXPECT_EQ((*result)["close"], "function");
    }

    // Permission: granted until the page assigns another value; the request always grants.
    EXPECT_EQ(js(window, "[Notification.permission, Object.keys(Notification).includes('permission')]"),
              nlohmann::json::array({"granted", true}));
    EXPECT_EQ(js(window, "Notification.permission = 'denied'; Notification.permission"), "denied");
    // Asked while the permission still reads "denied" from the line above, so the answer does not
    // simply repeat that property.
    EXPECT_EQ(*run_async(window, "return await Notification.requestPermission(() => {});"), "granted");

    // A refused notification ends there: no badge, no onshow.
    ASSERT_TRUE(record_calls(window, {"increment_dock_badge"}, {"send_notification"}));
    auto refused =
        run_async(window,
                  "const n = new Notification('x'); const shown = []; n.onshow = () => shown.push(1);"
                  "await new Promise((r) => setTimeout(r, 50)); return { calls: __calls.map((c) => c[0]), shown };");
    EXPECT_EQ((*refused)["calls"], nlohmann::json::array({"send_notification"}));
    EXPECT_EQ((*refused)["shown"], nlohmann::json::array());
}

TEST_F(NotificationBridge, FocusSoonAfterANotificationCallsItsClickHandlerOnce) {
    auto window = open();
    ASSERT_TRUE(record_calls(window, {"send_notification", "increment_dock_badge", "clear_dock_badge"}));
    struct Case {
        int elapsed_ms;
        int clicks;
    };
    // The limit is five seconds and excludes its end: 4999 ms still counts as a click, 5000 ms
    // does not.
    const Case cases[] = {{0, 1}, {4999, 1}, {5000, 0}, {60000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed_ms);
        auto result =
            js(window, "(() => { let now = 1e12; Date.now = () => now;"
                       "const n = new Notification('x'); const clicks = [];"
                       "n.onclick = function (e) { clicks.push([e.type, this === n]); };"
                       "now += " +
                           std::to_string(c.elapsed_ms) +
                           ";"
                           "window.dispatchEvent(new Event('focus')); window.dispatchEvent(new Event('focus'));"
                           "return clicks; })()");
        auto expected = nlohmann::json::array();
        for (int i = 0; i < c.clicks; ++i) expected.push_back(nlohmann::json::array({"click", true}));
        EXPECT_EQ(result, expected);
    }
    // Only the last notification counts, and only with a handler.
    auto last = js(window,
                   "(() => { const clicks = []; const a = new Notification('a'); a.onclick = () => clicks.push('a');"
                   "const b = new Notification('b'); window.dispatchEvent(new Event('focus'));"
                   "b.onclick = () => clicks.push('b'); window.dispatchEvent(new Event('focus')); return clicks; })()");
    EXPECT_EQ(last, nlohmann::json::array({"b"}));
}

}  // namespace
}  // namespace quab_test
