// Page bridge round trips, the program against the floor: a page on a loopback address calls a
// cheap command (set_zoom with 100, which leaves the zoom as it is) through pageBridge.invoke in
// the program, and through a bare reply handler in the floor program (quab-floor-window), and times
// the calls itself with performance.now(): latency of sequential calls (median, p99), then
// throughput with many in flight. The two run in turn, each in a fresh process, and the ratios
// of the medians over the runs come last.
//
//   xvfb-run -a build/bench/quab-bridge-bench [--runs 5] [--calls 10000] [--in-flight 100] [--total 20000]
//
// The program's side is assembled as the program assembles it (platform services, the program's
// command dispatcher), its window shown, in a private home. The page is served cross-origin
// isolated (COOP and COEP headers), which gives performance.now() 20 us steps instead of 1 ms, and
// posts its figures back to the server.
#include <glib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/app/invoke/dispatch.h"
#include "context/app_context.h"
#include "platform/gtk/app.h"
#include "platform/services/services.h"
#include "platform/gtk/window_builder.h"
#include "bench/private_home.h"
#include "tests/support/loopback_ports.h"

namespace {

using Clock = std::chrono::steady_clock;

// Tags each failure with this benchmark's name and does not return, so callers can use it as the
// last step of a failing branch without a return of their own.
[[noreturn]] void die(const std::string& text) { bench::die("bridge_bench", text); }

// The page runs `calls` calls one after another for the latencies. `total` is the whole burst,
// shared by `in_flight` loops, not a count per loop: by default 100 loops draw from one pool of
// 20000.
struct Options {
    int runs = 5;
    int calls = 10000;
    int in_flight = 100;
    int total = 20000;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Captures `i` by reference and steps it onto the value, so that the loop's own increment
        // then moves on to the next option.
        auto number = [&] {
            if (i + 1 >= argc) die("missing value for " + arg);
            return std::atoi(argv[++i]);
        };
        if (arg == "--runs") options.runs = number();
        else if (arg == "--calls") options.calls = number();
        else if (arg == "--in-flight") options.in_flight = number();
        else if (arg == "--total") options.total = number();
        else die("unknown argument " + arg + " (use --runs N, --calls N, --in-flight N, --total N)");
    }
    // std::atoi gives 0 for text that does not start with a number, so such a value ends here too.
    // With `total` at least `in_flight`, each of the page's loops gets a first call, and the burst
    // really starts with that many in flight.
    if (options.runs < 1 || options.calls < 1 || options.in_flight < 1 || options.total < options.in_flight)
        die("bad counts");
    return options;
}

// The measuring page. The program's pages have pageBridge; the floor's have the bare handler.
const char* kPage = R"(<!doctype html><title>bench</title><body>bench<script>
addEventListener('load', async () => {
  const q = new URLSearchParams(location.search);
  const calls = Number(q.get('calls')), inFlight = Number(q.get('inFlight')), total = Number(q.get('total'));
  const floor = window.webkit && webkit.messageHandlers && webkit.messageHandlers.floor;
  const call = window.pageBridge
    ? () => pageBridge.invoke('set_zoom', { percent: 100 })
    : () => floor.postMessage({ t: 'token', n: 'set_zoom', a: { percent: 100 }, h: location.href });
  for (let i = 0; i < 500; i++) await call();  // warm-up

  const latencies = new Float64Array(calls);
  const started = performance.now();
  for (let i = 0; i < calls; i++) {
    const t = performance.now();
    await call();
    latencies[i] = performance.now() - t;
  }
  const sequentialMs = performance.now() - started;
  latencies.sort();
  const at = (p) => latencies[Math.min(calls - 1, Math.ceil(p * calls) - 1)];

  // Throughput: inFlight loops, each awaiting its own calls one after another.
  let next = 0;
  const worker = async () => { while (next++ < total) await call(); };
  const burst = performance.now();
  await Promise.all(Array.from({ length: inFlight }, worker));
  const burstMs = performance.now() - burst;

  // The smallest step performance.now() takes here, which bounds what one latency can show.
  let step = Infinity;
  for (let i = 0, last = performance.now(); i < 200000 && step === Infinity; i++) {
    const now = performance.now();
    if (now > last) step = now - last;
  }
  await fetch('/result', { method: 'POST', body: JSON.stringify({
    bridge: Boolean(window.pageBridge), isolated: self.crossOriginIsolated, median: at(0.5), p99: at(0.99),
    mean: sequentialMs / calls, burstPerSecond: total / (burstMs / 1000), clockStep: step,
  }) });
});
</script></body>)";

// Serves the page on 127.0.0.1 and takes the figures that it posts back.
class Server {
public:
    // The socket is bound and listening before the thread starts, so port() is valid once the
    // constructor returns, and a connection made before the first accept waits in the backlog. The
    // detached thread goes on using this object, so main makes one Server and keeps it through all
    // the runs.
    Server() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        port_ = quab_test::bind_loopback(listener_);
        if (port_ == 0 || ::listen(listener_, 16) != 0) die("cannot listen on 127.0.0.1");
        std::thread([this] { serve(); }).detach();
    }
    int port() const { return port_; }

    // The next figures posted, or none after the timeout.
    std::optional<nlohmann::json> wait_result(std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        // The predicate is tested before waiting as well, so figures posted before this call are
        // not missed, and a spurious wake-up does not end the wait.
        if (!posted_.wait_for(lock, timeout, [this] { return result_.has_value(); })) return std::nullopt;
        auto result = std::move(result_);
        // A moved-from optional still counts as holding a value. Without the reset the next run
        // would be handed this leftover at once, instead of waiting for its own figures.
        result_.reset();
        return result;
    }

private:
    // Handles one connection at a time, from request to close. Both the page load and the posted
    // figures come through here, each on its own connection.
    void serve() {
        const std::string page = kPage;
        for (;;) {
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[8192];
            // `length` stays 0 for a request without a Content-Length, such as the page's GET,
            // which is then complete as soon as its headers are.
            std::size_t header_end = std::string::npos, length = 0;
            while (true) {
                ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
                // Searches everything received so far, not just the latest block, because the
                // blank line may be split between two reads. Once found, its position is kept and
                // the headers are not parsed again.
                if (header_end == std::string::npos && (header_end = request.find("\r\n\r\n")) != std::string::npos) {
                    auto at = request.find("Content-Length: ");
                    // A match beyond the headers would be text of the body, so it does not count.
                    // The 16 is the length of "Content-Length: ", and strtoul stops at the
                    // carriage return.
                    if (at != std::string::npos && at < header_end)
                        length = std::strtoul(request.c_str() + at + 16, nullptr, 10);
                }
                // The 4 is the blank line's "\r\n\r\n". With header_end at 300 and a length of
                // 200, reading goes on until 504 bytes are there.
                if (header_end != std::string::npos && request.size() >= header_end + 4 + length) break;
            }
            std::string body, status = "200 OK";
            if (request.rfind("POST /result", 0) == 0 && header_end != std::string::npos) {
                // With exceptions turned off, malformed text gives a discarded value instead of a
                // throw, which would end the whole process from this thread. A discarded value is
                // not an object, so measure() rejects it.
                auto figures = nlohmann::json::parse(request.substr(header_end + 4), nullptr, false);
                std::lock_guard lock(mutex_);
                result_ = std::move(figures);
                posted_.notify_all();
            } else if (request.rfind("GET /?", 0) == 0) {
                // Only the root with a query gets the page; other requests, such as one for an
                // icon, get the 404.
                body = page;
            } else {
                status = "404 Not Found";
            }
            std::string response = "HTTP/1.1 " + status;
            response += "\r\nContent-Type: text/html; charset=utf-8\r\n"
                        "Cross-Origin-Opener-Policy: same-origin\r\n"
                        "Cross-Origin-Embedder-Policy: require-corp\r\n"
                        "Connection: close\r\nContent-Length: ";
            response += std::to_string(body.size());
            response += "\r\n\r\n";
            response += body;
            (void)!::write(client, response.data(), response.size());
            ::close(client);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable posted_;
    // Guarded by mutex_: filled by the serving thread, emptied by wait_result(). It has room for
    // one set of figures, which is enough because measure() runs one program at a time.
    std::optional<nlohmann::json> result_;
};

// Child: the program's side, in the private home under `root`, on `url` until it is ended.
int child(const std::string& root, const std::string& address) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    // Checked before the builder is touched, so nothing of the program is set up unless the check
    // passes.
    bench::refuse_unless_private(environment, root, "bridge_bench");
    platform::AppBuilder builder;
    builder.service(platform::shell_service())
        .service(platform::notification_service())
        .command_handler(quab::dispatch_page_command);
    auto app = builder.build(quab::build_app_context(quab::make_asset_table()));
    if (!app) die(app.error());
    auto url = platform::parse_url(address);
    if (!url) die(url.error());
    auto window = platform::WindowBuilder(*app, "quab", *url).title("bench").inner_size(800, 600).visible(true).build();
    if (!window) die(window.error());
    // No code here quits the loop. The page starts measuring by itself on its load event, and the
    // process stays until measure() sends SIGTERM.
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
    return 0;
}

// One contender. `home` is shared by all its runs, though each run is a new process. `command[0]`
// has to be a path, because execve does not search PATH. The three vectors gain one figure per
// run.
struct Side {
    std::string label;
    std::vector<std::string> command;
    bench::PrivateHome home;
    std::vector<double> median, p99, burst;
};

// Sorts its own copy, so the caller's run order stays. The list must not be empty, which the check
// on `runs` ensures. An even count gives the upper middle value: of 1, 2, 3, 4 it returns 3.
double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

nlohmann::json measure(Side& side, Server& server) {
    bench::Variables variables = side.home.variables;
    // Both sides get the same switches, so that rendering and accessibility settings do not tell
    // them apart: no accessibility bridge, no DMA-BUF renderer, no accelerated compositing.
    variables.insert(variables.end(), {{"NO_AT_BRIDGE", "1"},
                                       {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                                       {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}});
    std::vector<std::string> environment = bench::child_environment(variables, environ);
    // The floor program makes no such check itself, so for that side this is the only one.
    bench::refuse_unless_private(environment, side.home.root, "bridge_bench");
    std::vector<char*> envp = bench::environment_pointers(environment);
    std::vector<char*> argv;
    // By reference, since the pointers must lead into the strings of side.command, which are still
    // there at execve; those of a loop copy would dangle.
    for (auto& a : side.command) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The argument and environment arrays are built before the fork because the server thread is
    // running: the child of a threaded process should not allocate, as another thread may have
    // held the allocator's lock.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        // Leaves without exit handlers or flushing the stdio buffers copied from the parent. The
        // status is not read: a program that cannot start shows up as missing figures.
        _exit(127);
    }
    // With figures or without, the child is ended and reaped before the result is judged, so a
    // failure leaves it not running and the next run does not share the machine with it.
    auto figures = server.wait_result(std::chrono::seconds(600));
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    if (!figures || !figures->is_object()) die(side.label + " posted no figures");
    return *figures;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before parse(), which would refuse --child as an unknown argument.
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return child(argv[2], argv[3]);
    Options options = parse(argc, argv);
    Server server;
    // The counts reach the page only through this query, which it reads from its own address. The
    // port is known only once the server exists.
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/?calls=" + std::to_string(options.calls) +
                      "&inFlight=" + std::to_string(options.in_flight) + "&total=" + std::to_string(options.total);
    // The link gives the full path of the running binary, whatever the working directory or
    // argv[0], both for starting it again and for finding the floor program beside it.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<Side> sides(2);
    sides[0].label = "quab";
    sides[0].home = bench::make_private_home("quab-bridge-bench");
    // The order must match what main and child() read: the flag, the home's root, then the
    // address.
    sides[0].command = {self.string(), "--child", sides[0].home.root.string(), url};
    sides[1].label = "floor";
    sides[1].home = bench::make_private_home("quab-bridge-bench");
    sides[1].command = {(self.parent_path() / "quab-floor-window").string(), url};

    std::printf(
        "page bridge round trips: pageBridge.invoke('set_zoom', {percent: 100}) against a bare reply handler\n");
    for (int run = 0; run < options.runs; ++run) {
        // Alternating the sides within each run spreads a slow change in the machine's speed over
        // both.
        for (auto& side : sides) {
            auto r = measure(side, server);
            // The page falls back to the other call when pageBridge is absent, so without this
            // check a side could be timed on the wrong path.
            if (r["bridge"] != (side.label == "quab")) die(side.label + ": the page had the wrong bridge");
            side.median.push_back(r["median"].get<double>());
            side.p99.push_back(r["p99"].get<double>());
            side.burst.push_back(r["burstPerSecond"].get<double>());
            std::printf("%-5s run %d: sequential %d calls: median %.3f ms, p99 %.3f ms, mean %.3f ms;"
                        " %d in flight: %.0f calls/s (clock step %.4f ms, isolated %s)\n",
                        side.label.c_str(), run + 1, options.calls, side.median.back(), side.p99.back(),
                        r["mean"].get<double>(), options.in_flight, side.burst.back(), r["clockStep"].get<double>(),
                        r["isolated"] == true ? "yes" : "no");
            // Shows progress at once when the output is piped, and leaves nothing buffered at the
            // next fork.
            std::fflush(stdout);
        }
    }
    for (auto& side : sides) {
        std::printf("%-5s median of %d runs: round trip %.3f ms, p99 %.3f ms, %.0f calls/s with %d in flight\n",
                    side.label.c_str(), options.runs, median_of(side.median), median_of(side.p99),
                    median_of(side.burst), options.in_flight);
        bench::remove_private_home(side.home);
    }
    // Above 1 means slower than the floor in the first two ratios but faster in the third: 0.30 ms
    // against 0.20 ms prints x1.50, and 4000 calls/s against 5000 prints x0.80.
    std::printf("quab against floor: round trip x%.2f, p99 x%.2f, throughput x%.2f\n",
                median_of(sides[0].median) / median_of(sides[1].median),
                median_of(sides[0].p99) / median_of(sides[1].p99),
                median_of(sides[0].burst) / median_of(sides[1].burst));
    return 0;
}
