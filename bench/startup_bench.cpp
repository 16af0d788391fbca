// Start-up figures: programs that open a window on a loopback page, started in turn (interleaved
// runs), each on a session bus of its own: the time from the program's exec to its window being
// mapped and to the page's load event, and the processes and resident memory of the whole tree
// once loaded (the session bus, the accessibility bus and registry it starts, the program and its
// web processes). Each program runs in a private home made fresh for this run of the bench.
// Each run also starts each program once with no display to open: exec to exit is what loading
// and linking the program costs before it can do anything.
//
//   quab-startup-bench <runs> <port> <label> [NAME=VALUE...] <program> [args...] [--- <label> ...]
//
// The page is served on 127.0.0.1:<port>/ and reports its load event to /loaded. The last program
// given is the reference of the ratios, printed last.
#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/private_home.h"
#include "bench/proc_figures.h"

using Clock = std::chrono::steady_clock;

namespace {

std::atomic<long long> loaded_at{0};

const char* page = "<!doctype html><title>bench</title><body><h1>bench</h1><p>A small page.</p>"
                   "<script>addEventListener('load', () => fetch('/loaded', {method: 'POST'}));</script></body>";

void serve(int listener) {
    for (;;) {
        int client = accept(listener, nullptr, nullptr);
        if (client < 0) return;
        char buffer[4096];
        ssize_t n = read(client, buffer, sizeof buffer - 1);
        if (n > 0) {
            buffer[n] = 0;
            std::string request(buffer);
            std::string body;
            std::string status = "200 OK";
            if (request.rfind("POST /loaded", 0) == 0) {
                loaded_at = Clock::now().time_since_epoch().count();
                status = "204 No Content";
            } else if (request.rfind("GET / ", 0) == 0) {
                body = page;
            } else {
                status = "404 Not Found";
            }
            std::string response = "HTTP/1.1 " + status;
            response += "\r\nContent-Type: text/html\r\nContent-Length: ";
            response += std::to_string(body.size());
            response += "\r\nConnection: close\r\n\r\n";
            response += body;
            (void)!write(client, response.data(), response.size());
        }
        close(client);
    }
}

// Every process whose environment holds `marker`: what the run started, also what the session bus
// started and what was handed to init by a double fork (the bus daemons, the accessibility processes).
std::vector<pid_t> marked_processes(const std::string& marker) {
    std::vector<pid_t> found;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            pid_t pid = atoi(entry->d_name);
            if (pid <= 0) continue;
            std::ifstream in("/proc/" + std::string(entry->d_name) + "/environ", std::ios::binary);
            std::string variable;
            while (std::getline(in, variable, '\0'))
                if (variable == marker) {
                    found.push_back(pid);
                    break;
                }
        }
        closedir(proc);
    }
    return found;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One program of the comparison, with its private home and its figures.
struct Program {
    std::string label;
    bench::Variables variables;
    std::vector<std::string> command;
    bench::PrivateHome home;
    std::vector<double> shown, loaded, rss, pss, processes, loader;
};

[[noreturn]] void usage(const char* self) {
    std::fprintf(stderr, "usage: %s <runs> <port> <label> [NAME=VALUE...] <program> [args...] [--- <label> ...]\n",
                 self);
    std::exit(2);
}

std::vector<Program> parse_programs(int argc, char** argv) {
    std::vector<Program> programs;
    for (int i = 3; i < argc;) {
        Program p;
        p.label = argv[i++];
        for (; i < argc && std::strcmp(argv[i], "---") != 0; ++i) {
            std::string arg = argv[i];
            auto equals = arg.find('=');
            if (p.command.empty() && equals != std::string::npos && equals > 0)
                p.variables.emplace_back(arg.substr(0, equals), arg.substr(equals + 1));
            else p.command.push_back(arg);
        }
        if (p.command.empty()) usage(argv[0]);
        programs.push_back(std::move(p));
        ++i;  // past "---"
    }
    if (programs.empty()) usage(argv[0]);
    return programs;
}

// In the session bus's child: writes "<pid> <steady clock now>" to the stamp file, then becomes the program.
int stamp_and_exec(const char* stamp, char** command) {
    {
        std::ofstream out(stamp);
        out << getpid() << " " << Clock::now().time_since_epoch().count() << "\n";
    }
    execvp(command[0], command);
    std::perror(command[0]);
    return 127;
}

// Exec to exit of the program with no display to open: its loading and linking, and GTK giving up.
double loader_run(const Program& p, std::vector<std::string> environment) {
    std::erase_if(environment, [](const std::string& v) {
        return v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("GDK_BACKEND=", 0) == 0;
    });
    std::vector<char*> envp = bench::environment_pointers(environment);
    std::vector<std::string> command = p.command;
    std::vector<char*> argv_child;
    argv_child.reserve(command.size() + 1);
    for (auto& a : command) argv_child.push_back(a.data());
    argv_child.push_back(nullptr);
    auto start = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvpe(argv_child[0], argv_child.data(), envp.data());
        _exit(127);
    }
    waitpid(child, nullptr, 0);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The loopback server that serves the page and takes its load report, on its own thread.
bool serve_on(int port) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 64) != 0) {
        std::perror("bind");
        return false;
    }
    std::thread(serve, listener).detach();
    return true;
}

// The time the first top-level window is mapped on the root window; none by the deadline.
Clock::time_point first_mapped_window(Display* display, Clock::time_point deadline) {
    Clock::time_point mapped{};
    while (mapped == Clock::time_point{} && Clock::now() < deadline) {
        if (!XPending(display)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect) mapped = Clock::now();
    }
    return mapped;
}

// Ending the program ends its session: the bus and what the bus started go with it.
void end_run(pid_t program, pid_t session, const std::string& marker) {
    kill(program > 0 ? program : session, SIGTERM);
    waitpid(session, nullptr, 0);
    for (auto until = Clock::now() + std::chrono::seconds(3); Clock::now() < until;) {
        if (marked_processes(marker).empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (pid_t left : marked_processes(marker)) kill(left, SIGTERM);  // none of them outlives its run
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// One start of the program in a session bus of its own, its figures added to the program's.
void measure_run(Program& p, int run, Display* display, const std::string& self) {
    std::string stamp = (p.home.root / "exec-stamp").string();
    std::filesystem::remove(stamp);
    std::vector<std::string> args{"dbus-run-session", "--", self, "--stamp", stamp};
    args.insert(args.end(), p.command.begin(), p.command.end());
    std::vector<char*> argv_child;
    argv_child.reserve(args.size() + 1);
    for (auto& a : args) argv_child.push_back(a.data());
    argv_child.push_back(nullptr);
    const std::string mark = std::to_string(getpid()) + "-" + p.label + "-" + std::to_string(run);
    bench::Variables variables = p.home.variables;
    variables.insert(variables.end(), p.variables.begin(), p.variables.end());
    variables.emplace_back("QUAB_BENCH_RUN", mark);
    std::vector<std::string> environment = bench::child_environment(variables, environ);
    bench::refuse_unless_private(environment, p.home.root, "startup_bench");
    std::vector<char*> envp = bench::environment_pointers(environment);

    loaded_at = 0;
    while (XPending(display)) {
        XEvent discard;
        XNextEvent(display, &discard);
    }
    auto start = Clock::now();
    pid_t session = fork();
    if (session == 0) {
        execvpe(argv_child[0], argv_child.data(), envp.data());
        _exit(127);
    }
    auto deadline = start + std::chrono::seconds(30);
    Clock::time_point mapped = first_mapped_window(display, deadline);
    while (loaded_at == 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // let the processes settle
    pid_t program = 0;
    long long execed = 0;
    std::ifstream(stamp) >> program >> execed;
    auto since_exec = [&](Clock::time_point t) {
        if (execed == 0 || t == Clock::time_point{}) return -1.0;
        return std::chrono::duration<double, std::milli>(t - Clock::time_point(Clock::duration(execed))).count();
    };
    const std::string marker = "QUAB_BENCH_RUN=" + mark;
    auto tree = marked_processes(marker);
    long rss_kb = 0, pss_kb = 0;
    for (pid_t pid : tree) {
        rss_kb += bench::kilobytes(pid, "status", "VmRSS:");
        pss_kb += bench::kilobytes(pid, "smaps_rollup", "Pss:");
    }
    end_run(program, session, marker);
    p.shown.push_back(since_exec(mapped));
    p.loaded.push_back(loaded_at ? since_exec(Clock::time_point(Clock::duration(loaded_at.load()))) : -1);
    p.processes.push_back(static_cast<double>(tree.size()));
    p.rss.push_back(static_cast<double>(rss_kb) / 1024.0);
    p.pss.push_back(static_cast<double>(pss_kb) / 1024.0);
    p.loader.push_back(loader_run(p, environment));
    std::printf("%-10s run %d: window shown %7.1f ms, page loaded %7.1f ms, %zu processes, RSS %6.1f MiB, "
                "PSS %6.1f MiB, no display: exit %6.1f ms\n",
                p.label.c_str(), run + 1, p.shown.back(), p.loaded.back(), tree.size(), p.rss.back(), p.pss.back(),
                p.loader.back());
    std::fflush(stdout);
}

// Each program's medians, then each against the last one, the floor.
void report(const std::vector<Program>& programs) {
    for (const auto& p : programs) {
        std::printf("%-10s median: window shown %7.1f ms, page loaded %7.1f ms, %.0f processes, RSS %6.1f MiB, "
                    "PSS %6.1f MiB, no display: exit %6.1f ms\n",
                    p.label.c_str(), median(p.shown), median(p.loaded), median(p.processes), median(p.rss),
                    median(p.pss), median(p.loader));
    }
    const Program& floor = programs.back();
    for (std::size_t i = 0; i + 1 < programs.size(); ++i) {
        const Program& p = programs[i];
        std::printf(
            "%s against %s: window shown %+.1f ms (x%.2f), page loaded %+.1f ms (x%.2f), processes %.0f vs %.0f,"
            " RSS x%.2f, PSS x%.2f, no display: exit %+.1f ms (x%.2f)\n",
            p.label.c_str(), floor.label.c_str(), median(p.shown) - median(floor.shown),
            median(p.shown) / median(floor.shown), median(p.loaded) - median(floor.loaded),
            median(p.loaded) / median(floor.loaded), median(p.processes), median(floor.processes),
            median(p.rss) / median(floor.rss), median(p.pss) / median(floor.pss),
            median(p.loader) - median(floor.loader), median(p.loader) / median(floor.loader));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--stamp") == 0) return stamp_and_exec(argv[2], argv + 3);
    if (argc < 5) usage(argv[0]);
    int runs = std::atoi(argv[1]);
    int port = std::atoi(argv[2]);
    std::vector<Program> programs = parse_programs(argc, argv);
    for (auto& p : programs) p.home = bench::make_private_home("quab-startup-bench");
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    if (!serve_on(port)) return 1;

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    for (int run = 0; run < runs; ++run)
        for (auto& p : programs) measure_run(p, run, display, self);
    report(programs);
    for (auto& p : programs) bench::remove_private_home(p.home);
    return 0;
}
