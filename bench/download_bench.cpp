// Download benchmark: the program's download_file against `curl -o`, same loopback URL, same run.
//
//   xvfb-run -a build/bench/quab-download-bench [--sizes 64M,2G] [--runs N] [--dir DIR]
//
// The loopback server (tests/fixtures/http_server.py) generates the bytes as it sends them. Each
// download of the program runs in a fresh child process (the real command handler, a hidden main
// window for its toasts, a private HOME whose user-dirs.dirs names a temporary download
// directory), so that its peak resident memory (VmHWM) belongs to that one file size. Files are
// checked against the server's pattern and deleted after each download.
#include <glib.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/app/invoke/dispatch.h"
#include "context/app_context.h"
#include "platform/gtk/app.h"
#include "platform/gtk/window_builder.h"
#include "bench/private_home.h"
#include "tests/support/loopback_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t MiB = 1024 * 1024;

[[noreturn]] void die(const std::string& text) { bench::die("download_bench", text); }

// Peak resident set of this process so far, in KiB.
long peak_rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

std::uint64_t parse_size(const std::string& text) {
    char* end = nullptr;
    std::uint64_t value = std::strtoull(text.c_str(), &end, 10);
    std::string unit(end);
    if (unit == "K") return value * 1024;
    if (unit == "M") return value * MiB;
    if (unit == "G") return value * 1024 * MiB;
    if (unit.empty()) return value;
    die("bad size " + text);
}

std::string size_text(std::uint64_t bytes) {
    if (bytes % (1024 * MiB) == 0) return std::to_string(bytes / (1024 * MiB)) + " GiB";
    if (bytes % MiB == 0) return std::to_string(bytes / MiB) + " MiB";
    return std::to_string(bytes) + " B";
}

// The whole file is the server's pattern (byte i is i % 251) and exactly `size` long.
bool holds_pattern(const fs::path& path, std::uint64_t size) {
    std::error_code error;
    if (fs::file_size(path, error) != size || error) return false;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(4 * MiB);
    std::uint64_t offset = 0;
    while (offset < size) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        std::streamsize got = in.gcount();
        if (got <= 0) return false;
        for (std::streamsize i = 0; i < got; ++i)
            if (static_cast<unsigned char>(block[i]) != (offset + i) % 251) return false;
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// Runs argv in `environment`, waits, returns the exit status and what it wrote on stdout.
std::pair<int, std::string> run(std::vector<std::string> args, std::vector<std::string> environment) {
    int out[2];
    if (::pipe(out) != 0) die("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp = bench::environment_pointers(environment);
    pid_t pid = 0;
    int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) die("cannot start " + args[0]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128, output};
}

// Records the one answer of the page call and ends the main loop (g_main_loop_quit is thread-safe).
class Answer : public platform::Responder {
public:
    explicit Answer(GMainLoop* loop) : loop_(loop) {}
    void settle(bool ok, nlohmann::json value) override {
        ok_ = ok;
        value_ = std::move(value);
        ended_ = Clock::now();
        g_main_loop_quit(loop_);
    }
    bool ok() const { return ok_; }
    const nlohmann::json& value() const { return value_; }
    Clock::time_point ended() const { return ended_; }

private:
    GMainLoop* loop_;
    bool ok_ = false;
    nlohmann::json value_;
    Clock::time_point ended_;
};

// Child: one download_file call through the program's command handler, in the private home under
// `root`. Prints "<seconds> <VmHWM before, KiB> <VmHWM after, KiB>".
int child(const std::string& root, const std::string& url, const std::string& filename) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    bench::refuse_unless_private(environment, root, "download_bench");
    auto built = platform::AppBuilder()
                     .command_handler(quab::dispatch_page_command)
                     .build(quab::build_app_context(quab::make_asset_table()));
    if (!built) die("app: " + built.error());
    platform::App app = *built;
    auto blank = platform::parse_url("about:blank");
    if (!blank) die("about:blank: " + blank.error());
    auto main = platform::WindowBuilder(app, "quab", *blank).visible(false).build();
    if (!main) die("window: " + main.error());

    // The call is made and awaited inside a running loop: the loop owns the main context, so what
    // other threads post for the main thread (the toasts) waits for this thread.
    struct Run {
        platform::App app;
        platform::Window main;
        std::string url, filename;
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        std::shared_ptr<Answer> answer = std::make_shared<Answer>(loop);
        Clock::time_point started;
        long before = 0;
    } run{app, *main, url, filename};
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* r = static_cast<Run*>(data);
            // Once the page answers, its web process has started and no longer competes with the download.
            r->main.evaluate("true", [r](const platform::Result<nlohmann::json>&) {
                nlohmann::json args = {{"params", {{"url", r->url}, {"filename", r->filename}, {"language", "en"}}}};
                platform::Invocation call(r->app, r->main, "download_file", args, r->answer);
                r->before = peak_rss_kib();
                r->started = Clock::now();
                if (!quab::dispatch_page_command(call)) die("download_file not dispatched");
            });
            return G_SOURCE_REMOVE;
        },
        &run);
    g_main_loop_run(run.loop);
    const auto& answer = run.answer;
    double seconds = std::chrono::duration<double>(answer->ended() - run.started).count();
    if (!answer->ok()) die("download_file rejected: " + answer->value().dump());
    std::printf("%.6f %ld %ld\n", seconds, run.before, peak_rss_kib());
    std::fflush(stdout);
    std::_Exit(0);  // the window and the web process go with the process
}

struct Figures {
    double curl_seconds = 0;
    double quab_seconds = 0;
    long rss_before = 0;
    long rss_after = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Options {
    std::vector<std::uint64_t> sizes{64 * MiB, 2048 * MiB};
    int runs = 1;
    std::string base_dir = fs::temp_directory_path().string();
};

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--runs") {
            options.runs = std::max(1, std::atoi(value.c_str()));
        } else if (flag == "--dir") {
            options.base_dir = value;
        } else if (flag == "--sizes") {
            options.sizes.clear();
            for (std::size_t start = 0; start <= value.size();) {
                std::size_t comma = std::min(value.find(',', start), value.size());
                options.sizes.push_back(parse_size(value.substr(start, comma - start)));
                start = comma + 1;
            }
        } else {
            die("unknown option " + flag);
        }
    }
    return options;
}

struct Bench {
    bench::PrivateHome home;
    std::vector<std::string> child_env;
    std::string self = fs::read_symlink("/proc/self/exe").string();
    bool ok = true;
};

// The runs of one file size: curl's, then the program's, each file checked and removed.
Figures measure_size(Bench& b, quab_test::LoopbackServer& server, std::uint64_t size, int runs) {
    const fs::path& downloads = b.home.downloads;
    std::string url = server.url("/file/bench.bin?chunk=1048576&size=" + std::to_string(size));
    std::vector<double> curl_times, quab_times;
    Figures f;
    for (int r = 0; r < runs; ++r) {
        fs::path curl_file = downloads / "curl.bin";
        // curl's own transfer time, so that its process start does not count against it.
        auto [curl_status, curl_out] =
            run({"curl", "-q", "-sS", "-o", curl_file.string(), "-w", "%{time_total}", url}, b.child_env);
        if (curl_status != 0) die("curl failed with status " + std::to_string(curl_status));
        curl_times.push_back(std::atof(curl_out.c_str()));
        if (!holds_pattern(curl_file, size)) die("curl's file is not the body");
        fs::remove(curl_file);

        auto [status, out] = run({b.self, "--child", b.home.root.string(), url, "bench.bin"}, b.child_env);
        if (status != 0) die("the download child failed");
        double seconds = 0;
        long before = 0, after = 0;
        if (std::sscanf(out.c_str(), "%lf %ld %ld", &seconds, &before, &after) != 3)
            die("unreadable child output: " + out);
        // The highest peak of the runs, with the baseline of that run.
        if (after > f.rss_after) {
            f.rss_before = before;
            f.rss_after = after;
        }
        quab_times.push_back(seconds);
        double mb = static_cast<double>(size) / 1e6;
        std::printf("%s run %d: curl %.0f MB/s, quab %.0f MB/s\n", size_text(size).c_str(), r + 1,
                    mb / curl_times.back(), mb / seconds);
        std::fflush(stdout);
        fs::path file = downloads / "bench.bin";
        if (!holds_pattern(file, size)) {
            std::fprintf(stderr, "download_bench: the program's file is not the body\n");
            b.ok = false;
        }
        fs::remove(file);
    }
    f.curl_seconds = median(curl_times);
    f.quab_seconds = median(quab_times);
    return f;
}

// The table of figures; false when the peak memory grows with the file size.
bool report(const Options& options, const std::vector<Figures>& results) {
    bool ok = true;
    std::printf("%-9s %12s %12s %9s %14s %14s %12s\n", "size", "curl MB/s", "quab MB/s", "ratio", "VmHWM before",
                "VmHWM after", "download");
    for (std::size_t i = 0; i < options.sizes.size(); ++i) {
        const Figures& f = results[i];
        double mb = static_cast<double>(options.sizes[i]) / 1e6;
        std::printf("%-9s %12.0f %12.0f %9.2f %11ld KiB %11ld KiB %+8ld KiB\n", size_text(options.sizes[i]).c_str(),
                    mb / f.curl_seconds, mb / f.quab_seconds, f.curl_seconds / f.quab_seconds, f.rss_before,
                    f.rss_after, f.rss_after - f.rss_before);
    }
    if (results.size() >= 2) {
        long growth = results.back().rss_after - results.front().rss_after;
        std::printf("peak memory, largest file against smallest: %+ld KiB\n", growth);
        if (growth > 16 * 1024) {
            std::printf("FAIL: peak memory grows with the file size\n");
            ok = false;
        }
    }
    std::printf("ratio: the program's throughput over curl's (median of %d run%s); VmHWM: the highest of the program's "
                "processes\n",
                options.runs, options.runs == 1 ? "" : "s");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return child(argv[2], argv[3], argv[4]);
    Options options = parse_options(argc, argv);
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        die("needs a display for the main window: run it under xvfb-run -a");

    Bench b;
    b.home = bench::make_private_home("quab-download-bench", options.base_dir);
    bench::Variables variables = b.home.variables;
    variables.insert(variables.end(), {{"NO_AT_BRIDGE", "1"},
                                       {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                                       {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}});
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
    b.child_env = bench::child_environment(variables, environ);
    bench::refuse_unless_private(b.child_env, b.home.root, "download_bench");

    quab_test::LoopbackServer server;
    std::vector<Figures> results;
    results.reserve(options.sizes.size());
    for (std::uint64_t size : options.sizes) results.push_back(measure_size(b, server, size, options.runs));
    bench::remove_private_home(b.home);
    bool ok = report(options, results);
    return b.ok && ok ? 0 : 1;
}
