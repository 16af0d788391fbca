// Start-up figures: for a program that opens a window on a loopback page, the time from exec to
// its window being mapped and to the page's load event, and the resident memory of its process
// tree once loaded. Usage: quab-startup-bench <runs> <port> <label> <program> [args...]
// The page is served on 127.0.0.1:<port>/ and reports its load event to /loaded.
#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <dirent.h>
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
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

std::atomic<long long> loaded_at{0};

const char* page =
    "<!doctype html><title>bench</title><body><h1>bench</h1><p>A small page.</p>"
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
            std::string response = "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            (void)!write(client, response.data(), response.size());
        }
        close(client);
    }
}

std::vector<pid_t> process_tree(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            pid_t pid = atoi(entry->d_name);
            if (pid <= 0) continue;
            std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
            std::string line;
            std::getline(stat, line);
            auto close_paren = line.rfind(')');
            if (close_paren == std::string::npos) continue;
            std::istringstream rest(line.substr(close_paren + 2));
            char state;
            pid_t parent;
            rest >> state >> parent;
            children[parent].push_back(pid);
        }
        closedir(proc);
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (pid_t child : children[tree[i]]) tree.push_back(child);
    return tree;
}

long kilobytes(pid_t pid, const char* file, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <runs> <port> <label> <program> [args...]\n", argv[0]);
        return 2;
    }
    int runs = std::atoi(argv[1]);
    int port = std::atoi(argv[2]);
    std::string label = argv[3];

    int listener = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 64) != 0) {
        std::perror("bind");
        return 1;
    }
    std::thread(serve, listener).detach();

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    std::vector<double> shown, loaded, rss, pss;
    std::size_t processes = 0;
    for (int run = 0; run < runs; ++run) {
        loaded_at = 0;
        while (XPending(display)) {
            XEvent discard;
            XNextEvent(display, &discard);
        }
        auto start = Clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            execv(argv[4], argv + 4);
            _exit(127);
        }
        double shown_ms = -1;
        auto deadline = start + std::chrono::seconds(30);
        // The first top-level window mapped on the root window.
        while (shown_ms < 0 && Clock::now() < deadline) {
            if (!XPending(display)) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect)
                shown_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        while (loaded_at == 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(200));
        double loaded_ms = std::chrono::duration<double, std::milli>(
                               Clock::time_point(Clock::duration(loaded_at.load())) - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // let the processes settle
        auto tree = process_tree(pid);
        long rss_kb = 0, pss_kb = 0;
        for (pid_t p : tree) {
            rss_kb += kilobytes(p, "status", "VmRSS:");
            pss_kb += kilobytes(p, "smaps_rollup", "Pss:");
        }
        processes = tree.size();
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        shown.push_back(shown_ms);
        loaded.push_back(loaded_at ? loaded_ms : -1);
        rss.push_back(rss_kb / 1024.0);
        pss.push_back(pss_kb / 1024.0);
        std::printf("%-10s run %d: window shown %7.1f ms, page loaded %7.1f ms, %zu processes, RSS %6.1f MiB, PSS %6.1f MiB\n",
                    label.c_str(), run + 1, shown_ms, loaded.back(), processes, rss.back(), pss.back());
    }
    std::printf("%-10s median: window shown %7.1f ms, page loaded %7.1f ms, RSS %6.1f MiB, PSS %6.1f MiB\n",
                label.c_str(), median(shown), median(loaded), median(rss), median(pss));
    return 0;
}
