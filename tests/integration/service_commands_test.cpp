// Service commands ("plugin:<service>|<command>") through the page bridge: the grant check decides by
// webview label and origin, child frames never pass as their top page, and the services answer.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/integration/support/answers.h"
#include "tests/integration/support/harness.h"
#include "tests/support/loopback_server.h"
#include "tests/integration/support/notification_daemon.h"

namespace quab_test {
namespace {

using nlohmann::json;

// The program's own content: a window configured with this relative URL starts on it.
const bool app_page_added = add_app_asset("/app.html", "<!doctype html><title>app</title><body>app-local page</body>");

// The answer of a call that the grant check turned down. It carries the command's full name as the
// page sent it.
json refused(const std::string& command) { return rejected("Command " + command + " not allowed by ACL"); }

// Percent-encodes reserved and non-ASCII characters too, so the text can stand as one query value:
// "<b>&" becomes "%3Cb%3E%26". A bare "&" or "#" would cut the HTML short.
std::string escaped(const std::string& text) {
    char* out = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    // GLib allocated the string and the caller owns it, so it is copied before it is freed.
    std::string result = out;
    g_free(out);
    return result;
}

// An HTML document served by the loopback server at origin (which may name it "localhost").
std::string html_at(const std::string& origin, const std::string& html) {
    return origin + "/text?type=text/html&body=" + escaped(html);
}

class ServiceCommands : public testing::Test {
protected:
    void TearDown() override { close_all_windows(); }

    // The answer of the page's own window handle, as the fullscreen script calls it.
    json set_fullscreen_through_handle(platform::Window& window) {
        // The script turns a rejection into an ordinary value, so a refusal can be compared in the
        // same form as the other answers. Only a script that could not run at all leaves `answer`
        // without a value.
        auto answer = run_async(window, R"(
            try { return { ok: true, value: await pageBridge.currentWindow().setFullscreen(true) }; }
            catch (e) { return { ok: false, value: e }; })");
        EXPECT_TRUE(answer) << answer.error();
        // The null returned after a failed run equals no expected answer, so the caller's
        // comparison fails as well.
        return answer ? *answer : json();
    }

    LoopbackServer server;
    // Uses `server`, and members are initialised in the order of their declaration, so this has to
    // stay below it.
    std::string plain_page = html_at(server.origin(), "<!doctype html><body>remote page</body>");
};

TEST_F(ServiceCommands, HttpPagesAndAdditionalWindowsGetNone) {
    ASSERT_TRUE(app_page_added);
    // The label is the main window's, but the page comes over http. With the second window below,
    // each half of the grant is tested with the other half met.
    auto main = open_window("quab", plain_page);
    EXPECT_EQ(set_fullscreen_through_handle(main), refused("plugin:window|set_fullscreen"));
    expect_answers(main,
                   {
                       {{"plugin:window|is_fullscreen", {{"label", "quab"}}}, refused("plugin:window|is_fullscreen")},
                       {{"plugin:path|join", {{"paths", {"a"}}}}, refused("plugin:path|join")},
                       {{"plugin:shell|open", {{"path", "https://example.com/"}}}, refused("plugin:shell|open")},
                       {{"plugin:notification|is_permission_granted", json::object()},
                        refused("plugin:notification|is_permission_granted")},
                       {{"plugin:webview|internal_toggle_devtools", json::object()},
                        refused("plugin:webview|internal_toggle_devtools")},
                       // The program's own commands are not checked.
                       {{"set_zoom", {{"percent", 120}}}, resolved()},
                   });

    // The program's own content, but in an additional window.
    auto second = open_window("quab-1", "app.html");
    // Confirms that the relative address became the program's own origin. Otherwise the refusals
    // below might be due to the origin and not to the label.
    ASSERT_EQ(*second.url(), "quab://localhost/app.html");
    EXPECT_EQ(set_fullscreen_through_handle(second), refused("plugin:window|set_fullscreen"));
    expect_answers(second, {
                               {{"plugin:path|basename", {{"path", "/a/b"}}}, refused("plugin:path|basename")},
                               {{"plugin:window|close", {{"label", "quab-1"}}}, refused("plugin:window|close")},
                               {{"set_zoom", {{"percent", 80}}}, resolved()},
                           });
    // The program's own command acted on the window that called it: 80 percent is a factor of 0.8,
    // although the main window had just been set to 120.
    EXPECT_DOUBLE_EQ(*second.zoom(), 0.8);
    EXPECT_FALSE(*main.is_fullscreen());
}

TEST_F(ServiceCommands, ALoneSurrogateFailsOnlyTheTextThatHoldsIt) {
    auto main = open_window("quab", "app.html");
    // The calls are given as script text because a lone surrogate has no valid UTF-8 form and
    // could not pass through a C++ JSON value. The raw string keeps the backslashes for the page's
    // script to read.
    expect_written_answers(main, R"([
        ['plugin:path|basename', { path: '/x/y.txt', 'x\ud800': '\udc00' }],
        ['plugin:path|basename', { path: '/x/\ud800.txt' }],
        ['plugin:path|basename', { path: '/x/y.txt', ext: '\udc00' }],
        ['plugin:path|join', { paths: ['/a', '\ud800'] }],
        ['plugin:window|set_fullscreen', { label: 'quab', value: '\ud800' }],
    ])",
                           json::array({
                               resolved("y.txt"),
                               lone_surrogate_rejected("path", "basename"),
                               lone_surrogate_rejected("ext", "basename"),
                               lone_surrogate_rejected("paths", "join"),
                               rejected("invalid args `value` for command `set_fullscreen`: invalid type: string "
                                        "\"\xef\xbf\xbd\", expected a boolean"),
                           }));
    EXPECT_FALSE(*main.is_fullscreen());
}

TEST_F(ServiceCommands, LocalPageInTheMainWindowRunsThem) {
    auto main = open_window("quab", "app.html");
    // Gives the main window another one to act on. It shows an http page, which does not matter:
    // the caller's grant decides, not that of the window named by the label.
    auto second = open_window("quab-1", plain_page);
    // The configuration directory ends in this identifier, so the expected path is built from the
    // running configuration.
    const std::string identifier = app().context().config.identifier;
    // The order matters in places: `toggle_maximize` undoes the `maximize` before it, and the
    // second inspector call closes what the first opened. The window commands act on the label in
    // their arguments, so minimising "quab-1" from here is allowed. In the path group, "/a", "b"
    // and "../c" join to "/a/b/../c", which is reduced to "/a/c". Command names are compared with
    // case, so "Close" is refused while "close" runs.
    expect_answers(
        main,
        {
            // window
            {{"plugin:window|is_fullscreen", {{"label", "quab"}}}, resolved(false)},
            {{"plugin:window|theme", {{"label", "quab"}}}, resolved("light")},
            {{"plugin:window|set_resizable", {{"label", "quab"}, {"value", false}}}, resolved()},
            {{"plugin:window|set_resizable", {{"label", "quab"}, {"value", true}}}, resolved()},
            {{"plugin:window|maximize", {{"label", "quab"}}}, resolved()},
            {{"plugin:window|toggle_maximize", {{"label", "quab"}}}, resolved()},
            {{"plugin:window|minimize", {{"label", "quab-1"}}}, resolved()},
            {{"plugin:window|start_dragging", {{"label", "quab"}}}, rejected("no pointer button is held to drag with")},
            {{"plugin:window|set_fullscreen", {{"label", "quab"}}},
             rejected("invalid args `value` for command `set_fullscreen`: command set_fullscreen missing required key "
                      "value")},
            {{"plugin:window|set_fullscreen", {{"label", "quab"}, {"value", "yes"}}},
             rejected("invalid args `value` for command `set_fullscreen`: invalid type: string \"yes\", expected a "
                      "boolean")},
            {{"plugin:window|close", json::object()},
             rejected("invalid args `label` for command `close`: command close missing required key label")},
            {{"plugin:window|close", {{"label", "quab-9"}}}, rejected("Window `quab-9` not found")},
            // path
            {{"plugin:path|join", {{"paths", {"/a", "b", "../c"}}}}, resolved("/a/c")},
            {{"plugin:path|basename", {{"path", "/x/y.txt"}, {"ext", ".txt"}}}, resolved("y")},
            {{"plugin:path|dirname", {{"path", "/x/y.txt"}}}, resolved("/x")},
            {{"plugin:path|extname", {{"path", "/x/y.tar.gz"}}}, resolved(".gz")},
            {{"plugin:path|is_absolute", {{"path", "x/y"}}}, resolved(false)},
            {{"plugin:path|normalize", {{"path", "/a//b/./../c/"}}}, resolved("/a/c/")},
            {{"plugin:path|resolve", {{"paths", {"/r", "s", "../t"}}}}, resolved("/r/t")},
            {{"plugin:path|resolve_directory", {{"directory", "download"}}}, resolved(download_dir())},
            {{"plugin:path|resolve_directory", {{"directory", "app_config"}, {"path", "state.json"}}},
             resolved(config_home() + "/" + identifier + "/state.json")},
            {{"plugin:path|resolve_directory", {{"directory", "nowhere"}}}, rejected("unknown directory `nowhere`")},
            {{"plugin:path|join", {{"paths", "a"}}},
             rejected("invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence")},
            // notification
            {{"plugin:notification|is_permission_granted", json::object()}, resolved(true)},
            {{"plugin:notification|request_permission", json::object()}, resolved("granted")},
            {{"plugin:notification|permission_state", json::object()}, resolved("granted")},
            {{"plugin:notification|batch", json::object()}, rejected("batch is not supported on this platform")},
            {{"plugin:notification|create_channel", json::object()},
             rejected("create_channel is not supported on this platform")},
            // webview: the inspector opens and closes again
            {{"plugin:webview|internal_toggle_devtools", json::object()}, resolved()},
            {{"plugin:webview|internal_toggle_devtools", json::object()}, resolved()},
            // Not in the table: refused whatever service would take them.
            {{"plugin:opener|open_url", {{"url", "https://example.com/"}}}, refused("plugin:opener|open_url")},
            {{"plugin:window|is_maximized", {{"label", "quab"}}}, refused("plugin:window|is_maximized")},
            {{"plugin:window|Close", {{"label", "quab"}}}, refused("plugin:window|Close")},
            {{"plugin:event|listen", {{"event", "x"}}}, refused("plugin:event|listen")},
            {{"plugin:shell|execute", {{"program", "sh"}}}, refused("plugin:shell|execute")},
            {{"plugin:window", json::object()}, refused("plugin:window")},
            // A name that only looks like a service command goes to the program's dispatcher.
            {{"PLUGIN:window|close", {{"label", "quab"}}}, rejected("Command PLUGIN:window|close not found")},
        });
    // The close calls above had no label, an unknown label or a name that is no service command,
    // so none of them may have closed a window.
    EXPECT_TRUE(second.is_open());

    // The window operations happen: theme follows the window, close closes the window it names.
    ASSERT_TRUE(main.set_theme(platform::Theme::Dark));
    expect_answers(main, {
                             {{"plugin:window|theme", {{"label", "quab"}}}, resolved("dark")},
                             {{"plugin:window|close", {{"label", "quab-1"}}}, resolved()},
                         });
    // Polled, because the window may still be listed for a moment after the call has been
    // answered.
    EXPECT_TRUE(run_until([] { return !app().get_window("quab-1"); }, 5s));
}

// A child frame posts straight to the message handler, with every shape it can make of the top
// page's calls; it reports the replies to its parent.
std::string probing_frame(const std::string& top_url) {
    // The messages go to the handler directly, without the bridge. Several give the top page's
    // address as `h`, and `t` is absent, empty, made up or a number. Each post has its own catch,
    // so one that throws is noted and the rest still run. The report is posted with the target "*"
    // because the parent has another origin. The replies keep the order of `shapes`, which
    // `frame_replies` relies on.
    return R"(<!doctype html><body><script>
        const top_url = )" +
           json(top_url).dump() + R"(;
        const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quab;
        const shapes = [
            { n: 'plugin:window|set_fullscreen', a: { label: 'quab', value: true }, h: top_url },
            { t: '', n: 'plugin:path|join', a: { paths: ['/a'] }, h: top_url },
            { t: 'a-guessed-token', n: 'plugin:window|is_fullscreen', a: { label: 'quab' }, h: top_url },
            { t: 7, n: 'set_zoom', a: { percent: 50 }, h: 1 },
            { n: 'set_zoom', a: { percent: 50 }, h: top_url },
            { n: { toString: 1 }, a: 3 },
            42,
        ];
        (async () => {
            const out = { bridge: typeof window.pageBridge, handler: !!handler, replies: [] };
            if (handler) for (const message of shapes) {
                try { out.replies.push(await handler.postMessage(message)); }
                catch (e) { out.replies.push({ thrown: String(e) }); }
            }
            parent.postMessage({ frame: out }, '*');
        })();
    </script></body>)";
}

// Frames the probe into the top page and returns what it reported.
json probe_from_frame(platform::Window& top, const std::string& frame_url) {
    // The listener is added before the frame is attached, so the report cannot arrive unheard. The
    // global starts as null, which the polling below takes as no report yet.
    auto added = eval(top, R"((() => {
        window.__frameReport = null;
        addEventListener('message', (e) => { if (e.data && e.data.frame) window.__frameReport = e.data.frame; });
        const frame = document.createElement('iframe');
        frame.src = )" + json(frame_url).dump() +
                               R"(;
        document.body.appendChild(frame);
        return true; })())");
    EXPECT_TRUE(added) << added.error();
    json report;
    EXPECT_TRUE(run_until(
        [&] {
            auto r = eval(top, "window.__frameReport", 2s);
            // Keeps the report from the evaluation that saw it, so no second read is needed. A
            // failed evaluation or a null leaves `report` null and the wait goes on.
            if (r && r->is_object()) report = *r;
            return report.is_object();
        },
        10s))
        << "the frame reported nothing";
    // After a timeout this is still null. Looking up a name in a null JSON value gives null, so
    // the callers' comparisons fail without an exception.
    return report;
}

// One reply for each entry of `shapes`, in the same order. Even `set_zoom` is refused, although
// top pages may call it without a grant. A name that is not a string is reported as empty, hence
// the two spaces, and a message that is not an object is an invalid call. All come back as
// replies, so a "thrown" entry would not match.
const json frame_replies = json::array({
    {{"ok", false}, {"value", "Command plugin:window|set_fullscreen not allowed by ACL"}},
    {{"ok", false}, {"value", "Command plugin:path|join not allowed by ACL"}},
    {{"ok", false}, {"value", "Command plugin:window|is_fullscreen not allowed by ACL"}},
    {{"ok", false}, {"value", "Command set_zoom not allowed by ACL"}},
    {{"ok", false}, {"value", "Command set_zoom not allowed by ACL"}},
    {{"ok", false}, {"value", "Command  not allowed by ACL"}},
    {{"ok", false}, {"value", "invalid page call"}},
});

TEST_F(ServiceCommands, CrossOriginFrameOfALocalPageIsNotTheLocalPage) {
    auto main = open_window("quab", "app.html");
    // The frame comes from the loopback server but claims the address of the local page, which in
    // this window may run service commands.
    json report = probe_from_frame(main, html_at(server.origin(), probing_frame("quab://localhost/app.html")));
    EXPECT_EQ(report["bridge"], "undefined") << "the page API is the top frame's alone";
    ASSERT_EQ(report["handler"], true) << "the frame must reach the handler for this test to mean anything";
    EXPECT_EQ(report["replies"], frame_replies);
    // Two of the frame's messages asked for 50 percent and one for full screen. The unchanged
    // state shows that the refusals were not merely answers given after the fact.
    EXPECT_DOUBLE_EQ(*main.zoom(), 1.0);
    EXPECT_FALSE(*main.is_fullscreen());
    // The top page itself is still served.
    expect_answers(main, {{{"plugin:window|is_fullscreen", {{"label", "quab"}}}, resolved(false)}});
}

TEST_F(ServiceCommands, FramesAcrossLoopbackNamesAreRefusedBothWays) {
    // The same server and port under another host name. To the webview that is another origin,
    // even though both names lead to one place.
    const std::string localhost = "http://localhost:" + std::to_string(server.port());
    struct Case {
        std::string top_origin;
        std::string frame_origin;
    };
    const Case cases[] = {{localhost, server.origin()}, {server.origin(), localhost}};
    for (const auto& c : cases) {
        // The same string opens the window and is handed to the frame, so the address the frame
        // claims is exactly the top page's.
        auto top_url = html_at(c.top_origin, "<!doctype html><body>top</body>");
        auto main = open_window("quab", top_url);
        json report = probe_from_frame(main, html_at(c.frame_origin, probing_frame(top_url)));
        ASSERT_EQ(report["handler"], true) << c.frame_origin;
        EXPECT_EQ(report["replies"], frame_replies) << c.top_origin << " framing " << c.frame_origin;
        EXPECT_DOUBLE_EQ(*main.zoom(), 1.0);
        // The top page sends the command that its frame was refused, and the zoom goes from 1.0 to
        // 0.5. The difference therefore lies in the frame and not in the command or the window.
        expect_answers(main, {{{"set_zoom", {{"percent", 50}}}, resolved()}});
        EXPECT_DOUBLE_EQ(*main.zoom(), 0.5);
        // The next case opens a window under the same label, so this one has to be gone first.
        close_all_windows();
    }
}

// Returns all bytes as they are, line ends included. A file that cannot be opened gives an empty
// string.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(ServiceCommands, ShellOpenRefusesOutsideItsScopeAndHandsOverOneAddress) {
    // A default handler for https that writes down the arguments it was started with.
    const std::string home = g_get_home_dir();
    const std::string record = home + "/opened.txt";
    const std::string handler = home + "/record-open.sh";
    // Writes the number of arguments and then each one on its own line. The text goes to a ".part"
    // file that is renamed when complete, so once the record exists it can be read whole. The
    // temporary stream is closed at the end of this statement, before the script can be started.
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record << ".part'\nmv '" << record
                           << ".part' '" << record << "'\n";
    ASSERT_EQ(g_chmod(handler.c_str(), 0755), 0);
    const std::string applications = std::string(g_get_user_data_dir()) + "/applications";
    // An output stream does not create directories, so without this the desktop entry would
    // silently not be written.
    g_mkdir_with_parents(applications.c_str(), 0700);
    // `%u` asks for a single address, which is what the recorded argument count is checked
    // against. The entry and the default list below must agree on the name
    // "quab-test-opener.desktop".
    std::ofstream(applications + "/quab-test-opener.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << handler
        << " %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n";
    std::ofstream(std::string(g_get_user_config_dir()) + "/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=quab-test-opener.desktop\n";

    auto main = open_window("quab", "app.html");
    auto not_allowed = [](const std::string& address) {
        return rejected("Not allowed to open \"" + address +
                        "\": the address must match ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+ and hold only "
                        "printable ASCII characters, no white space");
    };
    std::vector<std::pair<json, json>> cases;
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "https://a b", "-x",
                                "quab://localhost/app.html", "mailto:", "x-custom:thing", "--new-window https://a.b"})
        cases.push_back({{"plugin:shell|open", {{"path", address}}}, not_allowed(address)});
    // The address is one that would be allowed, so the rejection is due to the `with` argument.
    cases.push_back({{"plugin:shell|open", {{"path", "https://example.com/"}, {"with", "firefox"}}},
                     rejected("Opening with a named program is not supported on this platform")});
    cases.push_back({{"plugin:shell|open", {{"path", 5}}},
                     rejected("invalid args `path` for command `open`: invalid type: integer `5`, expected a string")});
    expect_answers(main, cases);
    // Has to come before the first accepted address, because from then on the record exists.
    EXPECT_FALSE(g_file_test(record.c_str(), G_FILE_TEST_EXISTS)) << "a refused address reached a handler";

    // Characters a shell would act on arrive untouched, as one argument.
    const std::string address = "https://example.test/a;b$(touch${IFS}pwned)&c|d'e\"f`g`";
    expect_answers(main, {{{"plugin:shell|open", {{"path", address}}}, resolved()}});
    // The answer does not wait for the handler, which is a process of its own, so the record is
    // awaited separately.
    ASSERT_TRUE(run_until([&] { return g_file_test(record.c_str(), G_FILE_TEST_EXISTS); }, 10s));
    // The leading 1 is the handler's argument count; an address split into words would give a
    // higher number. The second line must equal the address byte for byte, so a shell that
    // expanded `$(...)` or `${IFS}` on the way would show here.
    EXPECT_EQ(read_file(record), "1\n" + address + "\n");
    EXPECT_FALSE(g_file_test((home + "/pwned").c_str(), G_FILE_TEST_EXISTS));

    // A long external link is one address like any other.
    ASSERT_EQ(g_remove(record.c_str()), 0);
    // 21 characters and 100000 more, 100021 in all. That is still below the 131072 bytes Linux
    // usually allows for a single program argument, so the address can reach the handler in one
    // piece.
    const std::string long_address = "https://example.test/" + std::string(100000, 'x');
    expect_answers(main, {{{"plugin:shell|open", {{"path", long_address}}}, resolved()}});
    ASSERT_TRUE(run_until([&] { return g_file_test(record.c_str(), G_FILE_TEST_EXISTS); }, 10s));
    EXPECT_EQ(read_file(record), "1\n" + long_address + "\n");
}

TEST_F(ServiceCommands, UnknownLocalPathIsAPlainNotFoundThatReflectsNothing) {
    auto main = open_window("quab", "app.html");
    // The body is compared as a whole, so an answer that repeated any part of the requested path
    // would fail.
    auto fetched = run_async(main, R"(
        const r = await fetch('/<b>missing</b>.html');
        return [r.status, await r.text()];)");
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_EQ(*fetched, json::array({404, "Not Found"}));

    // Opened as a page, markup in its address runs nothing there.
    ASSERT_TRUE(eval(main, R"(location.href = "quab://localhost/<img src=x onerror='document.title=1'>"; true)"));
    ASSERT_TRUE(run_until([&] {
        // While the old page is still shown its path has no "img", and the expression gives false.
        // Only the new document can give "complete", so the wait does not end on the page being
        // left.
        auto state = eval(main, "location.pathname.includes('img') && document.readyState", 2s);
        return state && *state == "complete";
    }));
    // Gives an image's error handler time to run, had the address been turned into markup.
    run_for(300ms);
    auto page = eval(main, "[document.contentType, document.title, document.images.length, document.body.textContent]");
    ASSERT_TRUE(page) << page.error();
    // The title would be "1" if the handler in the address had run, and the image count would not
    // be 0 if its tag had been parsed. The content type is what makes the webview show the answer
    // as text.
    EXPECT_EQ(*page, json::array({"text/plain", "", 0, "Not Found"}));
}

TEST_F(ServiceCommands, NotifyArrivesAtTheNotificationDaemon) {
    // Created before the window and the calls, so it is in place when the notification is sent.
    NotificationDaemon daemon(app().context().config.main_binary_name);
    auto main = open_window("quab", "app.html");
    // The second call has a body but no title and is rejected as a whole, so a missing title is
    // not replaced by an empty one.
    expect_answers(main, {
                             {{"plugin:notification|notify",
                               {{"options", {{"title", "From the service"}, {"body", "with a body"}}}}},
                              resolved()},
                             {{"plugin:notification|notify", {{"options", {{"body", "no title"}}}}},
                              rejected("invalid args `options` for command `notify`: missing field `title`")},
                         });
    ShownNotification shown;
    // Waits for the notification with this title and fills `shown`, so the fields below are read
    // only after it has arrived.
    ASSERT_TRUE(daemon.wait_for("From the service", shown));
    EXPECT_EQ(shown.body, "with a body");
    // Two different names are expected: the product name as the sender, and the binary's name as
    // the desktop entry.
    EXPECT_EQ(shown.app_name, app().context().config.product_name);
    EXPECT_EQ(shown.desktop_entry, app().context().config.main_binary_name);
}

}  // namespace
}  // namespace quab_test
