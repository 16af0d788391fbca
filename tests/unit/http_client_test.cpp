/*
 * Checks the HTTP client against a server on the loopback interface. A transfer reports through
 * three handlers: the response status, then the body in chunks, then one final call with the
 * result and the stage reached. Fetch starts a transfer and records these calls in shared state on
 * the worker thread, while wait() blocks the test thread until the final call. The tests then look
 * at the recorded Outcome for content, order, thread and error text. Proxy variables are cleared
 * before each test, and the proxy test sets its own.
 */
#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/env_guard.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/loopback_server.h"

namespace {

using Stage = platform::HttpHandlers::Stage;
using quab_test::body_pattern;
using quab_test::EnvGuard;
using quab_test::refused_port;
using namespace std::chrono_literals;

// What the handlers of one transfer saw, filled on the worker thread.
struct Outcome {
    // A list rather than one number, so that a second response or a reported redirect would show.
    std::vector<long> statuses;
    std::string body;
    int chunks = 0;
    int done_calls = 0;
    bool ok = false;
    // Stays empty unless the transfer failed.
    std::string error;
    // The stage passed to on_done: Request for a failure before the response, Body for one after
    // it, Handler when a handler returned an error.
    Stage stage = Stage::Body;
    std::vector<std::string> misorder;  // calls that came at the wrong moment
    // Every handler adds its thread, which lets tests check that none ran on the caller and that
    // transfers share one worker.
    std::set<std::thread::id> threads;
};

// Errors the handlers should return on purpose; an empty field lets that handler succeed.
struct Faults {
    std::optional<std::string> at_response;
    std::optional<std::string> at_first_chunk;
};

class Fetch {
public:
    Fetch(std::string url, const Faults& faults = {}) : state_(std::make_shared<State>()) {
        // The handlers hold their own reference to the state and not to this object, so they stay
        // valid if the Fetch is destroyed while the transfer still runs, for example after wait()
        // times out.
        auto state = state_;
        platform::HttpHandlers handlers;
        handlers.on_response = [state, faults](long status) -> platform::Result<void> {
            std::lock_guard lock(state->mutex);
            auto& o = state->outcome;
            o.threads.insert(std::this_thread::get_id());
            // Checked before the status is stored, so the first response passes and a repeated
            // one, or one after a chunk or the end, is noted.
            if (!o.statuses.empty() || o.chunks > 0 || o.done_calls > 0) o.misorder.push_back("late response");
            o.statuses.push_back(status);
            // The call is recorded before the error is returned, so an aborted transfer still
            // shows how far it came.
            if (faults.at_response) return platform::fail(*faults.at_response);
            return {};
        };
        handlers.on_chunk = [state, faults](std::string_view chunk) -> platform::Result<void> {
            std::lock_guard lock(state->mutex);
            auto& o = state->outcome;
            o.threads.insert(std::this_thread::get_id());
            if (o.statuses.empty() || o.done_calls > 0) o.misorder.push_back("chunk outside the body");
            if (chunk.empty()) o.misorder.push_back("empty chunk");
            o.body += chunk;
            ++o.chunks;
            // Would fail on every chunk; "first" holds because the client is expected to stop
            // after the first error, which HandlerErrorAbortsTheTransfer checks by counting
            // chunks.
            if (faults.at_first_chunk) return platform::fail(*faults.at_first_chunk);
            return {};
        };
        handlers.on_done = [state](platform::Result<void> result, Stage stage) {
            std::lock_guard lock(state->mutex);
            auto& o = state->outcome;
            o.threads.insert(std::this_thread::get_id());
            // Compares the count from before this call, so the first one passes.
            if (o.done_calls++ > 0) o.misorder.push_back("second done");
            o.ok = result.ok();
            if (!result.ok()) o.error = result.error();
            o.stage = stage;
            state->changed.notify_all();
        };
        // EXPECT because ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(platform::http_get(std::move(url), std::move(handlers)));
    }

    // Waits for on_done; a transfer that never ends fails the test instead of hanging it.
    Outcome wait() {
        std::unique_lock lock(state_->mutex);
        // The condition is tested before sleeping and after each wake-up, so a transfer that ended
        // before wait() was called returns at once.
        bool done = state_->changed.wait_for(lock, 30s, [&] { return state_->outcome.done_calls > 0; });
        EXPECT_TRUE(done) << "transfer did not finish";
        // A copy made under the lock. After a time-out it holds whatever had arrived by then, with
        // done_calls still 0.
        return state_->outcome;
    }

private:
    // Written by the worker and read by the test thread, so every access to outcome holds the
    // mutex.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        Outcome outcome;
    };
    std::shared_ptr<State> state_;
};

Outcome fetch(std::string url, const Faults& faults = {}) { return Fetch(std::move(url), faults).wait(); }

class HttpGet : public ::testing::Test {
protected:
    // One server for the whole suite, reached through a static pointer because these two functions
    // run without a fixture object.
    static void SetUpTestSuite() { server_ = new quab_test::LoopbackServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        // Whatever proxies the machine has must not reach the loopback server.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"}) {
            // The guards live in the fixture, so the variables stay cleared until the test is
            // over.
            cleared_.push_back(std::make_unique<EnvGuard>(name, std::nullopt));
        }
    }

    static std::string url(std::string_view path) { return server_->url(path); }

    static quab_test::LoopbackServer* server_;
    std::vector<std::unique_ptr<EnvGuard>> cleared_;
};

quab_test::LoopbackServer* HttpGet::server_ = nullptr;

// Holds for successful and failed transfers alike: one final call, handlers in order, and none on
// the calling thread.
void expect_clean(const Outcome& o, const std::string& what) {
    EXPECT_EQ(o.done_calls, 1) << what;
    EXPECT_TRUE(o.misorder.empty()) << what << ": " << (o.misorder.empty() ? "" : o.misorder.front());
    EXPECT_EQ(o.threads.count(std::this_thread::get_id()), 0u) << what << ": a handler ran on the caller";
}

TEST_F(HttpGet, StreamsTheBodyWholeAndInOrder) {
    struct Case {
        const char* path;
        std::size_t size;
    };
    // Covers a large body, chunked transfer coding, a body that trickles in as 20 pieces of 100
    // bytes, and a single byte.
    const Case cases[] = {
        {"/file/big.bin?size=3000000&chunk=65536", 3000000},
        {"/file/chunked.bin?size=300000&chunk=1000&chunked=1", 300000},
        {"/slow?size=2000&chunk=100&delay=5", 2000},
        {"/file/one.bin?size=1", 1},
    };
    for (const auto& c : cases) {
        Outcome o = fetch(url(c.path));
        expect_clean(o, c.path);
        EXPECT_TRUE(o.ok) << c.path << ": " << o.error;
        EXPECT_EQ(o.statuses, std::vector<long>{200}) << c.path;
        // EXPECT_TRUE on the comparison keeps a mismatch from printing megabytes; the size is
        // reported instead.
        EXPECT_TRUE(o.body == body_pattern(c.size)) << c.path << ": " << o.body.size() << " bytes";
        // Small bodies may arrive in one piece, so several chunks are demanded of the large ones
        // alone.
        if (c.size > 100000) {
            EXPECT_GT(o.chunks, 1) << c.path << ": not streamed";
        }
    }
}

TEST_F(HttpGet, AnyStatusIsAResponseWithItsBody) {
    struct Case {
        const char* path;
        long status;
        std::string body;
    };
    // A 404 or 500 is a complete answer: ok stays true and the body is delivered, so judging the
    // status is left to the caller.
    const Case cases[] = {
        {"/status/404", 404, "status 404\n"},
        {"/status/500", 500, "status 500\n"},
        {"/status/201", 201, "status 201\n"},
        {"/status/204", 204, ""},
        {"/status/302", 302, "status 302\n"},  // a redirect status without Location is final
        {"/file/gone.bin?size=600&status=410", 410, body_pattern(600)},
        {"/no/such/route", 404, "not found\n"},
    };
    for (const auto& c : cases) {
        Outcome o = fetch(url(c.path));
        expect_clean(o, c.path);
        EXPECT_TRUE(o.ok) << c.path << ": " << o.error;
        EXPECT_EQ(o.statuses, std::vector<long>{c.status}) << c.path;
        EXPECT_EQ(o.body, c.body) << c.path;
    }
}

TEST_F(HttpGet, EmptyBodyStillGetsItsResponse) {
    Outcome o = fetch(url("/empty"));
    expect_clean(o, "/empty");
    EXPECT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.statuses, std::vector<long>{200});
    // No body means no chunk call at all, not a call with an empty chunk.
    EXPECT_EQ(o.chunks, 0);
}

TEST_F(HttpGet, SendsAcceptAnything) {
    Outcome o = fetch(url("/headers"));
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_NE(o.body.find(R"(["Accept", "*/*"])"), std::string::npos) << o.body;
}

TEST_F(HttpGet, FollowsTenRedirectsAndFailsOnTheEleventh) {
    Outcome ten = fetch(url("/redirect/10"));
    expect_clean(ten, "10 redirects");
    EXPECT_TRUE(ten.ok) << ten.error;
    // The ten redirect answers never reach on_response; the final status is the single one seen.
    EXPECT_EQ(ten.statuses, std::vector<long>{200});
    EXPECT_EQ(ten.body, "redirected\n");

    Outcome eleven = fetch(url("/redirect/11"));
    expect_clean(eleven, "11 redirects");
    EXPECT_FALSE(eleven.ok);
    // No final response was reached, so the failure belongs to the request and neither status nor
    // body is delivered.
    EXPECT_EQ(eleven.stage, Stage::Request);
    EXPECT_EQ(eleven.error, "Number of redirects hit maximum amount: Maximum (10) redirects followed");
    EXPECT_TRUE(eleven.statuses.empty()) << "a redirect was reported as the response";
    EXPECT_TRUE(eleven.body.empty());
}

TEST_F(HttpGet, RequestFailuresComeWithCurlsText) {
    std::string refused = "http://127.0.0.1:" + std::to_string(refused_port()) + "/x";
    struct Case {
        std::string url;
        std::string error_start;
    };
    // The protocol limit holds for the first URL and for redirect targets: an HTTP answer that
    // points to ftp fails like a direct ftp URL.
    const Case cases[] = {
        {refused, "Couldn't connect to server: Failed to connect to 127.0.0.1 port "},
        {"ftp://127.0.0.1/x", "Unsupported protocol"},
        {"file:///etc/hostname", "Unsupported protocol"},
        {url("/redirect-to?url=ftp://127.0.0.1/x"), "Unsupported protocol"},
        {url("/redirect-to?url=" + refused), "Couldn't connect to server"},
    };
    for (const auto& c : cases) {
        Outcome o = fetch(c.url);
        expect_clean(o, c.url);
        EXPECT_FALSE(o.ok) << c.url;
        EXPECT_EQ(o.stage, Stage::Request) << c.url;
        // rfind with position 0 tests for a prefix; the rest of the text, such as the port number,
        // varies.
        EXPECT_EQ(o.error.rfind(c.error_start, 0), 0u) << c.url << ": " << o.error;
        EXPECT_TRUE(o.statuses.empty()) << c.url;
    }
}

TEST_F(HttpGet, BrokenBodyFailsAfterTheResponse) {
    Outcome o = fetch(url("/truncated?size=5000&sent=100"));
    // The server announces 5000 bytes and stops after 100. The status has already been delivered
    // by then, hence stage Body, and the 100 bytes still reach the chunk handler.
    expect_clean(o, "truncated");
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.stage, Stage::Body);
    EXPECT_EQ(o.statuses, std::vector<long>{200});
    EXPECT_EQ(o.error.rfind("Transferred a partial file", 0), 0u) << o.error;
    EXPECT_TRUE(o.body == body_pattern(100));
}

TEST_F(HttpGet, HandlerErrorAbortsTheTransfer) {
    Outcome at_response = fetch(url("/file/a.bin?size=100000"), {.at_response = "cannot create file"});
    expect_clean(at_response, "at response");
    EXPECT_FALSE(at_response.ok);
    EXPECT_EQ(at_response.stage, Stage::Handler);
    // The handler's text comes back unchanged, without curl's wording around it.
    EXPECT_EQ(at_response.error, "cannot create file");
    EXPECT_EQ(at_response.chunks, 0);

    auto started = std::chrono::steady_clock::now();
    // 1000 chunks 10 ms apart take about 10 s in full, so ending within 5 s shows that the
    // transfer was cut off.
    Outcome at_chunk = fetch(url("/slow?size=100000&chunk=100&delay=10"), {.at_first_chunk = "disk full"});
    expect_clean(at_chunk, "at chunk");
    EXPECT_FALSE(at_chunk.ok);
    EXPECT_EQ(at_chunk.stage, Stage::Handler);
    EXPECT_EQ(at_chunk.error, "disk full");
    EXPECT_EQ(at_chunk.chunks, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "the body was read to its end";
}

TEST_F(HttpGet, ManyTransfersRunAtOnceOnOneWorker) {
    constexpr int count = 50;
    std::vector<std::unique_ptr<Fetch>> fetches;
    fetches.reserve(count);
    auto started = std::chrono::steady_clock::now();
    // 8 chunks 40 ms apart: about 0.3 s each, 15 s if they ran one after another.
    for (int i = 0; i < count; ++i) {
        // The sizes run from 4000 to 4049, so a body delivered to the wrong transfer would fail
        // its length check, yet each still takes 8 chunks of 512.
        fetches.push_back(
            std::make_unique<Fetch>(url("/slow?size=" + std::to_string(4000 + i) + "&chunk=512&delay=40")));
    }
    std::set<std::thread::id> threads;
    for (int i = 0; i < count; ++i) {
        Outcome o = fetches[i]->wait();
        expect_clean(o, "transfer " + std::to_string(i));
        EXPECT_TRUE(o.ok) << i << ": " << o.error;
        EXPECT_TRUE(o.body == body_pattern(4000 + i)) << i;
        // Merges the threads of all transfers; a single id at the end means one worker served all
        // 50.
        threads.insert(o.threads.begin(), o.threads.end());
    }
    // Lies well between the 0.3 s of transfers that overlap and the 15 s of transfers in a row.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 7s);
    EXPECT_EQ(threads.size(), 1u);
}

TEST_F(HttpGet, ProxiesComeFromTheEnvironmentInEitherCase) {
    using Vars = std::vector<std::pair<const char*, std::string>>;
    // The loopback server doubles as the proxy: it answers a proxied request with the URL it was
    // asked for, and a CONNECT with 403.
    std::string proxy = server_->origin();
    // A proxy address that refuses connections, so a row can show whether that proxy was used by
    // whether the transfer fails.
    std::string refused = "http://127.0.0.1:" + std::to_string(refused_port());
    struct Case {
        const char* what;
        Vars vars;
        std::string url;
        std::string expect;
    };
    // expect: the body, or the start of the error text after "!".
    const Case cases[] = {
        {"upper-case HTTP_PROXY",
         {{"HTTP_PROXY", proxy}},
         "http://quab-proxy-test.invalid/a",
         "proxied http://quab-proxy-test.invalid/a\n"},
        {"lower-case http_proxy",
         {{"http_proxy", proxy}},
         "http://quab-proxy-test.invalid/b",
         "proxied http://quab-proxy-test.invalid/b\n"},
        {"ALL_PROXY as fallback",
         {{"ALL_PROXY", proxy}},
         "http://quab-proxy-test.invalid/c",
         "proxied http://quab-proxy-test.invalid/c\n"},
        {"scheme's own before all_proxy",
         {{"HTTP_PROXY", proxy}, {"all_proxy", refused}},
         "http://quab-proxy-test.invalid/d",
         "proxied http://quab-proxy-test.invalid/d\n"},
        {"refused proxy", {{"HTTP_PROXY", refused}}, url("/text?body=direct"), "!Couldn't connect to server"},
        {"NO_PROXY bypasses it",
         {{"HTTP_PROXY", refused}, {"NO_PROXY", "127.0.0.1"}},
         url("/text?body=direct"),
         "direct"},
        {"https proxy not used for http", {{"HTTPS_PROXY", refused}}, url("/text?body=direct"), "direct"},
        {"HTTPS_PROXY tunnels https",
         {{"HTTPS_PROXY", proxy}, {"HTTP_PROXY", refused}},
         "https://quab-proxy-test.invalid/",
         "!Failure when receiving data from the peer: CONNECT tunnel failed, response 403"},
        {"each redirect hop picks its own proxy",
         {{"HTTPS_PROXY", proxy}},
         url("/redirect-to?url=https://quab-proxy-test.invalid/"),
         "!Failure when receiving data from the peer: CONNECT tunnel failed, response 403"},
    };
    for (const auto& c : cases) {
        // These guards end with each row, after fetch() has waited for the transfer, so one row's
        // proxies do not carry over into the next.
        std::vector<std::unique_ptr<EnvGuard>> set;
        for (const auto& [name, value] : c.vars) set.push_back(std::make_unique<EnvGuard>(name, value));
        Outcome o = fetch(c.url);
        expect_clean(o, c.what);
        if (c.expect.starts_with("!")) {
            EXPECT_FALSE(o.ok) << c.what;
            EXPECT_EQ(o.stage, Stage::Request) << c.what;
            // Skips the "!" marker and compares the rest as a prefix.
            EXPECT_EQ(o.error.rfind(c.expect.substr(1), 0), 0u) << c.what << ": " << o.error;
        } else {
            EXPECT_TRUE(o.ok) << c.what << ": " << o.error;
            EXPECT_EQ(o.body, c.expect) << c.what;
        }
    }
}

}  // namespace
