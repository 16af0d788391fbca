// Downloads in real webviews: the download_file command against the loopback server, and the
// webview's own blob: and data: downloads, landing in the test HOME's download directory.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "src/app/webview_download.h"
#include "tests/integration/support/download_dir.h"
#include "tests/integration/support/harness.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/loopback_server.h"
#include "tests/integration/support/page_url.h"
#include "src/util/download_message.h"

namespace quab_test {
namespace {

namespace fs = std::filesystem;
using quab::DownloadMessageKind;
using Kind = DownloadMessageKind;

const char* page = "/text?type=text/html&body=%3C!doctype%20html%3E%3Cbody%3Ehello%3C/body%3E";

// The expected toast wording comes from download_message, so the tests name a message and a
// language and need no copies of the texts.
std::string text(Kind kind, const char* language) {
    return std::string(quab::download_message(kind, std::string(language)));
}

std::string js_string(const std::string& value) { return nlohmann::json(value).dump(); }

// A loopback port that accepts connections into its backlog but never answers: it tells
// whether anything tried to connect.
class SilentPort {
public:
    // listen() alone is enough, as the kernel completes connections into the backlog without
    // accept(). A client therefore connects and then waits for an answer that never comes.
    SilentPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        port_ = bind_loopback(fd_);
        ::listen(fd_, 8);
    }
    ~SilentPort() { ::close(fd_); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // A waiting connection makes a listening socket readable. The zero timeout makes this a check
    // of the present moment, and as nothing is accepted, asking does not use the connection up.
    bool contacted() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The result of one download_file call as the page saw it.
struct Outcome {
    bool resolved = false;
    nlohmann::json value;  // the resolution, or the rejection text
};

// A test opens recording windows, starts downloads from their pages and then compares three
// things: the outcome of the call, the toasts in order and the full set of names in the download
// directory. That set is compared as a whole, so a stray or partial file fails a test as surely as
// a missing one.
class Downloads : public testing::Test {
protected:
    void SetUp() override {
        // Proxies of the machine must not stand between the page and the loopback server.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
        // Names depend on what is already there, so a file left by an earlier test would shift the
        // numbering.
        empty_download_dir();
    }
    void TearDown() override { close_all_windows(); }

    // Opens a window and records every toast that its page appends, in order.
    platform::Window open_recording(const std::string& label) {
        auto window = open_window(label, server.url(page));
        // Only elements added directly to the body are seen, and only DIVs are kept, so the links
        // that some tests append are not taken for toasts. The text is copied on insertion, so a
        // toast that has since been removed still counts. The list lives in the page and would be
        // lost if another page replaced it.
        install_in_page(window, R"((() => {
            window.__toasts = [];
            new MutationObserver(changes => {
                for (const change of changes)
                    for (const node of change.addedNodes)
                        if (node.tagName === 'DIV') window.__toasts.push(node.textContent);
            }).observe(document.body, { childList: true });
            return true;
        })())");
        return window;
    }

    // A failed read comes back as one odd entry in angle brackets, so the comparison in the test
    // fails and shows the cause.
    static std::vector<std::string> toasts(platform::Window& window) {
        auto seen = eval(window, "window.__toasts");
        if (!seen || !seen->is_array()) return {"<no toasts: " + (seen ? seen->dump() : seen.error()) + ">"};
        return seen->get<std::vector<std::string>>();
    }

    // Waits until the window has shown `count` toasts (or a little longer for a surplus one).
    static std::vector<std::string> wait_toasts(platform::Window& window, std::size_t count) {
        // A timeout is not reported here: the caller gets whatever has been shown and finds too
        // few or too many toasts by comparing.
        run_until([&] { return toasts(window).size() >= count; }, 5s);
        run_for(50ms);
        return toasts(window);
    }

    // Runs the command in the page and waits for its end. Without a language the key is left out
    // of the parameters altogether, which makes the program choose one itself.
    static Outcome download(platform::Window& from, const std::string& url, const std::string& filename,
                            std::optional<std::string> language = "en-US") {
        std::string params = "{url: " + js_string(url) + ", filename: " + js_string(filename) +
                             (language ? ", language: " + js_string(*language) : "") + "}";
        // The script catches the rejection and returns it as a value, so a refused download is
        // kept apart from a script that could not be run. The latter gets angle brackets around
        // its text.
        auto result = run_async(from,
                                "try { return { ok: await pageBridge.invoke('download_file', { params: " + params +
                                    " }) }; } catch (e) { return { error: String(e) }; }",
                                20s);
        if (!result) return {false, "<" + result.error() + ">"};
        // Success is told by the key being there, not by its value, because the command resolves
        // with null.
        if (result->contains("ok")) return {true, (*result)["ok"]};
        return {false, (*result)["error"]};
    }

    LoopbackServer server;
};

using Names = std::set<std::string>;
using Texts = std::vector<std::string>;

TEST_F(Downloads, SavesTheBodyUnderTheCleanedFreeName) {
    auto main = open_recording("quab");
    // One after another, each landing under the name given, with the body whole.
    struct Case {
        std::string filename;
        std::size_t size;
        std::string lands_as;
    };
    // Only the part after the last slash or backslash counts, and its outer spaces are dropped
    // while inner ones stay. If nothing usable is left, as with "../..", the name is "download". A
    // taken name gets a number before its extension, and a number already there is counted on:
    // file-7.pdf becomes file-8.pdf, not file-7-1.pdf. The sizes all differ, so that each body can
    // be matched to its own file.
    const Case cases[] = {
        {"report.pdf", 300000, "report.pdf"},
        {"report.pdf", 1000, "report-1.pdf"},
        {"report.pdf", 1001, "report-2.pdf"},
        {"a/b/c.pdf", 1002, "c.pdf"},
        {"a\\b\\ my  file.txt ", 1003, "my  file.txt"},
        {"dir/ ", 1004, "dir"},
        {"", 1005, "download"},
        {"   ", 1006, "download-1"},
        {"../..", 1007, "download-2"},
        {"file-7.pdf", 1008, "file-7.pdf"},
        {"file-7.pdf", 1009, "file-8.pdf"},
    };
    Names expected;
    for (const auto& c : cases) {
        // The URL has a file name of its own, which must not win over the one given, not even when
        // that one is empty.
        auto outcome = download(main, server.url("/file/ignored.bin?size=" + std::to_string(c.size)), c.filename);
        EXPECT_TRUE(outcome.resolved) << '"' << c.filename << "\": " << outcome.value;
        EXPECT_EQ(outcome.value, nullptr);
        expected.insert(c.lands_as);
        // The set grows by one name per round, which also shows that the earlier files were not
        // renamed or removed.
        EXPECT_EQ(downloaded_files(), expected) << '"' << c.filename << '"';
        // The comparison sits inside EXPECT_TRUE so that a failure prints the two lengths' cause
        // briefly and not up to 300000 bytes of body.
        EXPECT_TRUE(downloaded_bytes(c.lands_as) == body_pattern(c.size))
            << c.lands_as << ": " << downloaded_bytes(c.lands_as).size();
    }
    // The downloads ran one after another, so their toasts cannot mix: 11 cases give 11 pairs of
    // Start and Success, 22 toasts in all.
    Texts each{text(Kind::Start, "en"), text(Kind::Success, "en")};
    Texts all;
    for (std::size_t i = 0; i < std::size(cases); ++i) all.insert(all.end(), each.begin(), each.end());
    EXPECT_EQ(wait_toasts(main, all.size()), all);
}

// A NUL once cut the name short for the file system ("\0" alone named the directory itself, so the
// search for a free name never ended); bidirectional controls made a name display as another.
TEST_F(Downloads, ControlCharactersInNamesAreReplaced) {
    using namespace std::string_literals;
    auto main = open_recording("quab");
    struct Case {
        std::string filename;
        std::string lands_as;
    };
    // The s suffix keeps the text after a NUL, where a plain literal would end. Each control
    // character becomes one underscore, so the three in the fourth row give "a___b.txt". A
    // bidirectional control takes three bytes in UTF-8 but still gives a single underscore. The
    // second lone NUL finds "_" taken and gets "_-1".
    const Case cases[] = {
        {"nul\0.txt"s, "nul_.txt"},
        {"\0"s, "_"},
        {"\0"s, "_-1"},
        {"a\x01\x1f\tb.txt", "a___b.txt"},
        {"\u202etxt.exe", "_txt.exe"},
        {"\u2067report\u2069.pdf", "_report_.pdf"},
    };
    Names expected;
    for (const auto& c : cases) {
        auto outcome = download(main, server.url("/file/x.bin?size=10"), c.filename);
        // PrintToString escapes the control characters, so that a failure message stays readable.
        EXPECT_TRUE(outcome.resolved) << testing::PrintToString(c.filename) << ": " << outcome.value;
        expected.insert(c.lands_as);
        EXPECT_EQ(downloaded_files(), expected) << testing::PrintToString(c.filename);
    }
}

TEST_F(Downloads, BodiesWithoutContentLengthOrBytes) {
    auto main = open_recording("quab");
    struct Case {
        std::string path;
        std::string body;
    };
    // An empty body still makes a file, a chunked one has no length announced, and ten redirects
    // are the most that are followed; the eleventh is among the failures of the next test.
    const Case cases[] = {
        {"/empty", ""},
        {"/file/x.bin?size=200000&chunk=3000&chunked=1", body_pattern(200000)},
        {"/redirect/10", "redirected\n"},
    };
    for (const auto& c : cases) {
        auto outcome = download(main, server.url(c.path), "body.bin");
        EXPECT_TRUE(outcome.resolved) << c.path << ": " << outcome.value;
        ASSERT_EQ(downloaded_files(), Names{"body.bin"}) << c.path;
        EXPECT_TRUE(downloaded_bytes("body.bin") == c.body)
            << c.path << ": " << downloaded_bytes("body.bin").size() << " bytes";
        // Both toasts must be in before the list is cleared below, or a late one would be counted
        // in the next round.
        EXPECT_EQ(wait_toasts(main, 2), (Texts{text(Kind::Start, "en"), text(Kind::Success, "en")})) << c.path;
        // Frees the name again; otherwise the next round would land as body-1.bin.
        fs::remove(download_dir() + "/body.bin");
        (void)eval(main, "window.__toasts = []");
    }
}

// Every failure after the Start message: which toasts, which rejection, and never a file.
TEST_F(Downloads, FailuresLeaveNoFile) {
    auto main = open_recording("quab");
    std::string refused = "http://127.0.0.1:" + std::to_string(refused_port()) + "/x.bin";
    // The rejection is the beginning of the expected text, and failure_toast says whether a
    // Failure message follows the Start message.
    struct Case {
        std::string url;
        std::string rejection;
        bool failure_toast;
    };
    const Case cases[] = {
        // An error status is no download, whatever its body.
        {server.url("/status/404"), "Download failed: the server answered with HTTP status 404", true},
        {server.url("/file/x.bin?size=5000&status=500"), "Download failed: the server answered with HTTP status 500",
         true},
        {server.url("/redirect-to?url=/status/403"), "Download failed: the server answered with HTTP status 403", true},
        {server.url("/redirect/11"), "Number of redirects hit maximum amount: Maximum (10) redirects followed", true},
        {refused,
         "Couldn't connect to server: Failed to connect to 127.0.0.1 port " +
             refused.substr(17, refused.find('/', 17) - 17),
         true},
        {server.url("/truncated?size=100000&sent=1000"), "Failed to get chunk: Transferred a partial file", false},
        {"files/x.bin", "Invalid URL: relative URL without a base", false},
        {"ftp://127.0.0.1/x.bin", "Unsupported protocol", true},
    };
    for (const auto& c : cases) {
        auto outcome = download(main, c.url, "x.bin");
        EXPECT_FALSE(outcome.resolved) << c.url;
        ASSERT_TRUE(outcome.value.is_string()) << c.url << ": " << outcome.value;
        // rfind with position 0 can match only at the start, which makes this a prefix test;
        // whatever detail follows in the message is left open.
        EXPECT_EQ(outcome.value.get<std::string>().rfind(c.rejection, 0), 0u) << c.url << ": " << outcome.value;
        // Start is shown in every case, even for a URL that turns out to be invalid.
        Texts expected{text(Kind::Start, "en")};
        if (c.failure_toast) expected.push_back(text(Kind::Failure, "en"));
        EXPECT_EQ(wait_toasts(main, expected.size()), expected) << c.url;
        EXPECT_EQ(downloaded_files(), Names{}) << c.url;
        (void)eval(main, "window.__toasts = []");
    }
}

TEST_F(Downloads, ChunkThatCannotBeWrittenLeavesNoFile) {
    auto main = open_recording("quab");
    // A file size limit makes the writes past 64 KiB fail with EFBIG.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write returns
    // an error that the download can report.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so that it can be raised again without special rights.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so it covers just this download and is lifted before
    // the checks. The body of 300000 bytes is well past 65536, so some data is written before the
    // failure.
    auto outcome = download(main, server.url("/file/x.bin?size=300000"), "big.bin");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(outcome.resolved);
    // 27 is EFBIG on Linux. As with a broken transfer, the call rejects after Start and no Failure
    // toast follows.
    EXPECT_EQ(outcome.value, "Failed to write chunk: File too large (os error 27)");
    EXPECT_EQ(wait_toasts(main, 1), Texts{text(Kind::Start, "en")});
    EXPECT_EQ(downloaded_files(), Names{});
}

TEST_F(Downloads, NameTakenByALinkIsNeitherFollowedNorReplaced) {
    auto main = open_recording("quab");
    // A dangling link counts as free when the name is chosen; the file must not be made through it.
    fs::path outside = fs::path(download_dir()).parent_path() / "outside.bin";
    // The target lies beside the download directory, where emptying that directory does not reach
    // it, so a leftover would make the link no longer dangling.
    fs::remove(outside);
    fs::create_symlink(outside, download_dir() + "/linked.bin");
    auto outcome = download(main, server.url("/file/x.bin?size=777"), "linked.bin");
    EXPECT_TRUE(outcome.resolved) << outcome.value;
    // symlink_status does not follow links, so anything at all under that path would be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << "written through the link";
    EXPECT_TRUE(fs::is_symlink(download_dir() + "/linked.bin"));
    // The link keeps its place and the body goes to the next numbered name.
    EXPECT_EQ(downloaded_files(), (Names{"linked.bin", "linked-1.bin"}));
    EXPECT_TRUE(downloaded_bytes("linked-1.bin") == body_pattern(777));
}

TEST_F(Downloads, LanguageGivenOrFromTheEnvironment) {
    auto main = open_recording("quab");
    struct Case {
        // An empty language leaves the key out of the call, lang is the value of LANG, and
        // messages is the language that the toasts must then be in.
        std::optional<std::string> language;
        const char* lang;
        const char* messages;
    };
    // A language in the call wins over LANG in both directions; LANG decides only when the call
    // gives none. The region does not matter, so zh-CN and zh_CN.UTF-8 both select "zh".
    const Case cases[] = {
        {"zh-CN", "en_US.UTF-8", "zh"},
        {std::nullopt, "zh_CN.UTF-8", "zh"},
        {"en-US", "zh_CN.UTF-8", "en"},
        {std::nullopt, "en_US.UTF-8", "en"},
    };
    std::string refused = "http://127.0.0.1:" + std::to_string(refused_port()) + "/x.bin";
    for (const auto& c : cases) {
        ::setenv("LANG", c.lang, 1);
        std::string what = c.language.value_or("<none>") + " with LANG=" + c.lang;
        // One download that succeeds and one that is refused bring up all three messages in each
        // round.
        EXPECT_TRUE(download(main, server.url("/file/x.bin?size=10"), "x.bin", c.language).resolved) << what;
        EXPECT_FALSE(download(main, refused, "x.bin", c.language).resolved) << what;
        Texts expected{text(Kind::Start, c.messages), text(Kind::Success, c.messages), text(Kind::Start, c.messages),
                       text(Kind::Failure, c.messages)};
        EXPECT_EQ(wait_toasts(main, expected.size()), expected) << what;
        (void)eval(main, "window.__toasts = []");
    }
    // The checks above take their wording from download_message; this one pins the Chinese text
    // itself.
    EXPECT_EQ(text(Kind::Start, "zh"), "\u5f00\u59cb\u4e0b\u8f7d\u4e2d~");
}

TEST_F(Downloads, CallFromAnotherWindowToastsInTheMainWindow) {
    auto main = open_recording("quab");
    auto other = open_recording("quab-1");
    auto outcome = download(other, server.url("/file/x.bin?size=4096"), "from-other.bin");
    EXPECT_TRUE(outcome.resolved) << outcome.value;
    EXPECT_TRUE(downloaded_bytes("from-other.bin") == body_pattern(4096));
    // Toasts go to the main window even though the call came from the other one, whose own list
    // stays empty.
    EXPECT_EQ(wait_toasts(main, 2), (Texts{text(Kind::Start, "en"), text(Kind::Success, "en")}));
    EXPECT_EQ(toasts(other), Texts{});
}

TEST_F(Downloads, WithoutAMainWindowNothingHappens) {
    auto other = open_recording("quab-1");
    // A server that answered would not show whether a request had been tried; this port records
    // the bare connection.
    SilentPort port;
    auto outcome = download(other, port.url("/x.bin"), "x.bin");
    EXPECT_FALSE(outcome.resolved);
    EXPECT_EQ(outcome.value, "Window not found");
    // Gives a connection started in the background time to show up before its absence is checked.
    run_for(200ms);
    EXPECT_FALSE(port.contacted()) << "a request was made";
    EXPECT_EQ(toasts(other), Texts{});
    EXPECT_EQ(downloaded_files(), Names{});
}

TEST_F(Downloads, FiftyAtOnceUnderOneNameAllLandWhole) {
    auto main = open_recording("quab");
    // Call i asks for 100000 + i bytes, so the sizes run from 100000 to 100049 and the length
    // alone identifies a body.
    constexpr int count = 50;
    // Bodies of distinct sizes that trickle in, so the downloads overlap and each file can be told apart.
    auto result = run_async(main,
                            R"(
        const calls = [];
        for (let i = 0; i < )" + std::to_string(count) +
                                R"(; i++) {
            const url = )" + js_string(server.url("/file/x.bin?chunk=20000&delay=20&size=")) +
                                R"( + (100000 + i);
            calls.push(pageBridge.invoke('download_file', { params: { url, filename: 'same.bin', language: 'en' } })
                .then(value => ({ value }), error => ({ error: String(error) })));
        }
        return await Promise.all(calls);)",
                            60s);
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->size(), static_cast<std::size_t>(count));
    // The script turns each rejection into a value, so Promise.all waits for every call and one
    // failure does not hide the others.
    for (const auto& outcome : *result) EXPECT_FALSE(outcome.contains("error")) << outcome.dump();

    // The names are fixed, same.bin and same-1.bin to same-49.bin, but which call gets which one
    // depends on timing. Sizes are therefore gathered as a set and not tied to names.
    Names expected{"same.bin"};
    for (int i = 1; i < count; ++i) expected.insert("same-" + std::to_string(i) + ".bin");
    ASSERT_EQ(downloaded_files(), expected);
    std::set<std::size_t> sizes;
    for (const auto& name : downloaded_files()) {
        std::string body = downloaded_bytes(name);
        // A file is compared with the pattern of its own length, so bytes mixed in from another
        // download would show.
        EXPECT_TRUE(body == body_pattern(body.size())) << name << " is not one whole body";
        sizes.insert(body.size());
    }
    std::set<std::size_t> expected_sizes;
    for (int i = 0; i < count; ++i) expected_sizes.insert(100000 + i);
    // Fifty files with fifty distinct sizes mean that no body was lost or saved twice.
    EXPECT_EQ(sizes, expected_sizes);
}

// The webview's own downloads: an <a download> clicked by script, for blob: and data: addresses.
TEST_F(Downloads, WebviewBlobAndDataDownloadsLandUnderAFreeName) {
    ::setenv("LANG", "C.UTF-8", 1);
    auto main = open_recording("quab");
    // The first parameter is a script expression, not a URL, so that a blob address can be created
    // in the page at the moment of the click. The lambda returns nothing, which ASSERT_TRUE
    // requires of the function it is used in.
    auto click = [&](const std::string& href_expression, const std::string& name) {
        auto clicked = eval(main, "(() => { const a = document.createElement('a'); a.href = " + href_expression +
                                      "; a.download = " + js_string(name) +
                                      "; document.body.appendChild(a); a.click(); a.remove(); return true; })()");
        ASSERT_TRUE(clicked) << clicked.error();
    };
    const std::string blob = "URL.createObjectURL(new Blob(['blob body'], { type: 'application/pdf' }))";
    const std::string data = "'data:text/plain;charset=utf-8,data%20body'";
    struct Case {
        const std::string& href;
        std::string name;
        std::string lands_as;
        std::string body;
    };
    // The repeated names show a different numbering from download_file: the webview proposes
    // "report (1).pdf" before the program sees the name, so it is already free and is kept.
    // Trimming and the replacement of control characters apply here as well.
    const Case cases[] = {
        {blob, "report.pdf", "report.pdf", "blob body"},   {blob, "report.pdf", "report (1).pdf", "blob body"},
        {data, "note.txt", "note.txt", "data body"},       {data, "note.txt", "note (1).txt", "data body"},
        {blob, " spaced.pdf ", "spaced.pdf", "blob body"}, {blob, "\u202etxt.exe", "_txt.exe", "blob body"},
    };
    Names expected;
    std::size_t shown = 0;
    for (const auto& c : cases) {
        click(c.href, c.name);
        expected.insert(c.lands_as);
        // A click only starts the download and there is no call to wait for, so the directory
        // itself is watched.
        EXPECT_TRUE(run_until([&] { return downloaded_files() == expected; }, 10s)) << c.lands_as;
        // The list is not cleared between rounds and each download adds one toast, as the
        // webview's own downloads show no Start message. After the third round, for example, three
        // are expected.
        auto seen = wait_toasts(main, ++shown);
        // Stops here if the list is short, since back() on an empty list is undefined.
        ASSERT_EQ(seen.size(), shown) << c.lands_as;
        EXPECT_EQ(seen.back(), text(Kind::Success, "en")) << c.lands_as;
        EXPECT_EQ(downloaded_bytes(c.lands_as), c.body) << c.lands_as;
    }
}

TEST_F(Downloads, WebviewDownloadNeverWritesThroughALink) {
    ::setenv("LANG", "C.UTF-8", 1);
    auto main = open_recording("quab");
    fs::path outside = fs::path(download_dir()).parent_path() / "outside.txt";
    // Makes sure that the link created next is dangling.
    fs::remove(outside);
    fs::create_symlink(outside, download_dir() + "/linked.txt");
    auto clicked = eval(main, "(() => { const a = document.createElement('a'); "
                              "a.href = URL.createObjectURL(new Blob(['x'])); a.download = 'linked.txt'; "
                              "document.body.appendChild(a); a.click(); return true; })()");
    ASSERT_TRUE(clicked) << clicked.error();
    // The link counts as taken, so the webview's own " (1)" proposal is where the file goes.
    EXPECT_EQ(wait_toasts(main, 1), Texts{text(Kind::Success, "en")});
    // The link is still listed under its own name, next to the new file.
    EXPECT_EQ(downloaded_files(), (Names{"linked.txt", "linked (1).txt"}));
    EXPECT_EQ(downloaded_bytes("linked (1).txt"), "x");
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << "written through the link";
}

TEST_F(Downloads, WebviewDownloadThatBreaksOffToastsFailure) {
    ::setenv("LANG", "C.UTF-8", 1);
    auto main = open_recording("quab");
    // A response the webview cannot show becomes its own download; this one breaks off.
    auto navigated = eval(main, "(() => { location.href = '/truncated?size=100000&sent=100'; return true; })()");
    ASSERT_TRUE(navigated) << navigated.error();
    EXPECT_EQ(wait_toasts(main, 1), Texts{text(Kind::Failure, "en")});
    // The partial file may go slightly after the toast appears, so its removal gets a wait of its
    // own.
    EXPECT_TRUE(run_until([] { return downloaded_files().empty(); }, 2s)) << "a partial file stayed";
}

// A download directory whose path is no UTF-8 text: the webview cannot take such a destination, so
// the download fails, and says so.
TEST_F(Downloads, WebviewDownloadIntoADirectoryNamedInOtherBytesEndsWithAToast) {
    ::setenv("LANG", "C.UTF-8", 1);
    // F6 is a letter in Latin-1 but on its own is not valid UTF-8. The literal is split after it
    // because a following "a" would be read as another digit of the escape.
    std::string latin1 = fs::path(download_dir()).parent_path().string() + "/Downl\xf6"
                                                                           "ads";
    fs::create_directories(latin1);
    std::string user_dirs = config_home() + "/user-dirs.dirs";
    // The original settings are set aside, not overwritten, so that they can be put back exactly.
    fs::rename(user_dirs, user_dirs + ".away");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the download looks for its directory.
    std::ofstream(user_dirs) << "XDG_DOWNLOAD_DIR=\"$HOME/Downl\xf6"
                                "ads\"\n";
    auto main = open_recording("quab");
    auto clicked = eval(main, "(() => { const a = document.createElement('a'); "
                              "a.href = URL.createObjectURL(new Blob(['x'])); a.download = 'latin.txt'; "
                              "document.body.appendChild(a); a.click(); return true; })()");
    auto seen = wait_toasts(main, 1);
    // The rename replaces the temporary file and restores the usual directory. It comes before the
    // first assertion, because one that fails would leave the test early and spoil those that
    // follow.
    fs::rename(user_dirs + ".away", user_dirs);
    ASSERT_TRUE(clicked) << clicked.error();
    std::set<std::string> landed;
    // The names are gathered before the directory is removed, so that the check can come after the
    // cleanup.
    for (const auto& entry : fs::directory_iterator(latin1)) landed.insert(entry.path().filename().string());
    fs::remove_all(latin1);
    EXPECT_EQ(seen, Texts{text(Kind::Failure, "en")});
    EXPECT_EQ(landed, Names{});
    EXPECT_EQ(downloaded_files(), Names{});
}

// The handler alone, with destinations the webview's own proposal never makes.
TEST_F(Downloads, WebviewHandlerMovesTheDestinationIntoTheDownloadDirectory) {
    // With both "taken.pdf" and the fallback name "download" in use, each of them has to be
    // numbered.
    std::ofstream(download_dir() + "/taken.pdf") << "old";
    std::ofstream(download_dir() + "/download") << "old";
    fs::create_symlink(fs::path(download_dir()).parent_path() / "outside.txt", download_dir() + "/linked.txt");
    platform::Window webview("quab", {});
    struct Case {
        std::string url;
        std::string proposed;
        std::string destination;
    };
    // The last part of the proposal gives the name; with no proposal it is the last part of the
    // URL, still percent-encoded. A URL ending in a slash and a data: address offer none, so
    // "download" is used and numbered. Both arrive at download-1 because the handler only chooses
    // a path and creates no file. The byte E9 alone is not valid UTF-8 and becomes U+FFFD.
    const Case cases[] = {
        {"blob:http://127.0.0.1/8d3c", "/elsewhere/report.pdf", "report.pdf"},
        {"http://127.0.0.1/files/my%20file.pdf", "", "my%20file.pdf"},
        {"http://127.0.0.1/files/", "", "download-1"},
        {"data:text/plain,hi", "", "download-1"},
        {"blob:http://127.0.0.1/8d3c", "/elsewhere/ spaced.txt ", "spaced.txt"},
        {"blob:http://127.0.0.1/8d3c", "/elsewhere/taken.pdf", "taken-1.pdf"},
        {"blob:http://127.0.0.1/8d3c", "/elsewhere/linked.txt", "linked-1.txt"},  // a dangling link is no free name
        {"blob:http://127.0.0.1/8d3c", "/elsewhere/caf\xe9.txt", "caf\uFFFD.txt"},
        {"blob:http://127.0.0.1/8d3c", "/elsewhere/a\x01\u202eb.txt", "a__b.txt"},
    };
    for (const auto& c : cases) {
        // The handler rewrites the destination inside the request it is handed; returning true
        // lets the download go on.
        platform::DownloadRequested request{c.url, c.proposed};
        EXPECT_TRUE(quab::handle_webview_download(app(), webview, &request)) << c.proposed;
        EXPECT_EQ(request.destination, download_dir() + "/" + c.destination) << c.url << " " << c.proposed;
    }

    // Without a download directory the proposal stands, with one line on standard error.
    std::string user_dirs = config_home() + "/user-dirs.dirs";
    // With the settings file gone no download directory can be found. The file is put back before
    // the checks, so that a failed one cannot affect other tests.
    fs::rename(user_dirs, user_dirs + ".away");
    platform::DownloadRequested request{"blob:http://127.0.0.1/8d3c", "/proposed/report.pdf"};
    // Capturing spans just this one call, so the text compared below holds nothing from the rest
    // of the test.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(quab::handle_webview_download(app(), webview, &request));
    std::string written = testing::internal::GetCapturedStderr();
    fs::rename(user_dirs + ".away", user_dirs);
    EXPECT_EQ(request.destination, "/proposed/report.pdf");
    EXPECT_EQ(written, "[Quab] Failed to resolve download dir: unknown path: no download directory\n");
}

TEST_F(Downloads, WebviewDownloadFromAnotherWindowToastsInChineseFromLang) {
    ::setenv("LANG", "zh_CN.UTF-8", 1);
    // LANG is set before the download starts because a webview download passes no language, so the
    // environment alone selects the Chinese text.
    auto main = open_recording("quab");
    auto other = open_recording("quab-1");
    auto clicked = eval(other, "(() => { const a = document.createElement('a'); "
                               "a.href = URL.createObjectURL(new Blob(['x'])); a.download = 'other.txt'; "
                               "document.body.appendChild(a); a.click(); return true; })()");
    ASSERT_TRUE(clicked) << clicked.error();
    EXPECT_TRUE(run_until([&] { return downloaded_files() == Names{"other.txt"}; }, 10s));
    EXPECT_EQ(wait_toasts(main, 1), Texts{text(Kind::Success, "zh")});
    // The window that started the download shows nothing itself, just as with the command.
    EXPECT_EQ(toasts(other), Texts{});
}

}  // namespace
}  // namespace quab_test
