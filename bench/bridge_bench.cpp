// Page bridge round trips: a page on a loopback address calls a cheap command (set_zoom with 100,
// which leaves the zoom as it is) through pageBridge.invoke and times the calls itself with
// performance.now(): latency of sequential calls (median, p99), then throughput with many in flight.
//
//   xvfb-run -a build/bench/quab-bridge-bench [--calls 10000] [--in-flight 100] [--total 20000]
//
// The application is assembled as the program assembles it (framework services, the program's
// command dispatcher); the window is shown, on a private HOME. The page is served cross-origin
// isolated (COOP and COEP headers), which gives performance.now() 20 us steps instead of 1 ms.
#include <glib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/invoke/dispatch.h"
#include "context/app_context.h"
#include "platform/app.h"
#include "platform/services.h"
#include "platform/window_builder.h"
#include "support/loopback_ports.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& text) {
    std::fprintf(stderr, "bridge_bench: %s\n", text.c_str());
    std::exit(1);
}

struct Options {
    int calls = 10000;
    int in_flight = 100;
    int total = 20000;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto number = [&] {
            if (i + 1 >= argc) die("missing value for " + arg);
            return std::atoi(argv[++i]);
        };
        if (arg == "--calls") options.calls = number();
        else if (arg == "--in-flight") options.in_flight = number();
        else if (arg == "--total") options.total = number();
        else die("unknown argument " + arg + " (use --calls N, --in-flight N, --total N)");
    }
    if (options.calls < 1 || options.in_flight < 1 || options.total < options.in_flight) die("bad counts");
    return options;
}

// Serves the one page on 127.0.0.1 for the life of the process; returns the port.
int serve_page() {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = quab_test::bind_loopback(listener);
    if (port == 0 || ::listen(listener, 16) != 0) die("cannot listen on 127.0.0.1");
    std::thread([listener] {
        const std::string body = "<!doctype html><title>bench</title><body>bench</body>";
        const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                     "Cross-Origin-Opener-Policy: same-origin\r\n"
                                     "Cross-Origin-Embedder-Policy: require-corp\r\n"
                                     "Connection: close\r\nContent-Length: " + std::to_string(body.size()) +
                                     "\r\n\r\n" + body;
        for (;;) {
            int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            char request[4096];
            (void)::read(client, request, sizeof request);
            (void)::write(client, response.data(), response.size());
            ::close(client);
        }
    }).detach();
    return port;
}

// Iterates the main loop until the slot is filled.
nlohmann::json wait_for(const std::shared_ptr<std::optional<platform::Result<nlohmann::json>>>& slot,
                        std::chrono::seconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!slot->has_value()) {
        if (Clock::now() > deadline) die("the page did not answer in time");
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!**slot) die("page script failed: " + (*slot)->error());
    return ***slot;
}

nlohmann::json run_in_page(platform::Window& window, const std::string& body, std::chrono::seconds timeout) {
    auto slot = std::make_shared<std::optional<platform::Result<nlohmann::json>>>();
    window.call_async_function(body, [slot](platform::Result<nlohmann::json> r) { *slot = std::move(r); });
    return wait_for(slot, timeout);
}

const char* kMeasure = R"(
    const call = () => pageBridge.invoke('set_zoom', { percent: 100 });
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
    const at = (q) => latencies[Math.min(calls - 1, Math.ceil(q * calls) - 1)];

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
    return {
        isolated: self.crossOriginIsolated, median: at(0.5), p99: at(0.99), min: latencies[0], max: latencies[calls - 1],
        mean: sequentialMs / calls, sequentialPerSecond: calls / (sequentialMs / 1000),
        burstPerSecond: total / (burstMs / 1000), burstMs, clockStep: step,
    };)";

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    char pattern[] = "/tmp/quab-bridge-bench-XXXXXX";
    std::string home = g_mkdtemp(pattern);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    setenv("NO_AT_BRIDGE", "1", 0);

    std::string origin = "http://127.0.0.1:" + std::to_string(serve_page());
    platform::AppBuilder builder;
    builder.service(platform::shell_service())
        .service(platform::notification_service())
        .command_handler(quab::dispatch_page_command);
    auto app = builder.build(quab::build_app_context(quab::make_asset_table()));
    if (!app) die(app.error());

    auto url = platform::parse_url(origin + "/");
    if (!url) die(url.error());
    auto window = platform::WindowBuilder(*app, "quab", *url).title("bench").inner_size(800, 600).visible(true).build();
    if (!window) die(window.error());
    // The page bridge exists from the first script of the document on; wait for the document itself.
    // The isolated page gets a web process of its own, and evaluations during that swap fail.
    for (auto deadline = Clock::now() + std::chrono::seconds(20);;) {
        auto slot = std::make_shared<std::optional<platform::Result<nlohmann::json>>>();
        window->evaluate("String(location.href !== 'about:blank' && document.readyState === 'complete')",
                         [slot](platform::Result<nlohmann::json> r) { *slot = std::move(r); });
        for (auto until = Clock::now() + std::chrono::seconds(10); !slot->has_value() && Clock::now() < until;)
            g_main_context_iteration(nullptr, TRUE);
        if (slot->has_value() && **slot && ***slot == "true") break;
        if (Clock::now() > deadline) die("the page did not load");
        g_usleep(20000);
    }

    std::string body = "const calls = " + std::to_string(options.calls) +
                       ", inFlight = " + std::to_string(options.in_flight) +
                       ", total = " + std::to_string(options.total) + ";" + kMeasure;
    auto r = run_in_page(*window, body, std::chrono::seconds(600));
    std::printf("page bridge round trips (pageBridge.invoke('set_zoom', {percent: 100}) on %s)\n",
                origin.c_str());
    std::printf("  sequential, %d calls: median %.3f ms, p99 %.3f ms, min %.3f ms, max %.3f ms, mean %.3f ms"
                " (%.0f calls/s)\n",
                options.calls, r["median"].get<double>(), r["p99"].get<double>(), r["min"].get<double>(),
                r["max"].get<double>(), r["mean"].get<double>(), r["sequentialPerSecond"].get<double>());
    std::printf("  %d in flight, %d calls: %.0f calls/s (%.0f ms)\n", options.in_flight, options.total,
                r["burstPerSecond"].get<double>(), r["burstMs"].get<double>());
    std::printf("  performance.now() step in this page: %.4f ms (cross-origin isolated: %s)\n",
                r["clockStep"].get<double>(), r["isolated"] == true ? "yes" : "no");
    std::fflush(stdout);
    (void)window->close();
    std::string remove = "rm -rf '" + home + "'";
    (void)std::system(remove.c_str());
    std::_Exit(0);
}
