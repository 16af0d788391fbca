// Page figures of the program beside the floor (a bare WebKitGTK window), in one interleaved run:
//   large   a generated page of several MB: navigation start → load event, on the start page
//           (cold) and on a second load of it (warm)
//   small   a small page: DOMContentLoaded → load event, on the start page (cold) and the median
//           of ten loads after it (warm)
//   memory  the web process's resident memory after the first page and after N more navigations
//           of the same origin (one web process), each sample after a settling pause
//
//   quab-page-bench [--runs 5] [--navigations 100] [--size-mb 4.6] [--settle-ms 1000]
//                   [--cases large,small,memory] <program> <floor-program>
//
// The program must start on http://127.0.0.1:29701/ (the deliverable quab-test-basic does); the
// floor program gets that address as its argument. Each page reports its navigation timing to the
// bench server, whose answer names the next page; the memory samples are taken while a report
// waits for its answer. The timed pages are served cross-origin isolated, which gives the timings
// 20 µs steps instead of 1 ms. Every child runs in a private home made fresh for it.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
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
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/private_home.h"
#include "bench/proc_figures.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int port = 29701;

[[noreturn]] void die(const std::string& text) { bench::die("page_bench", text); }

struct Options {
    int runs = 5;
    int navigations = 100;
    double size_mb = 4.6;
    int settle_ms = 1000;  // before each memory sample
    std::vector<std::string> cases{"large", "small", "memory"};
    std::string program, floor;
};

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

Options parse(int argc, char** argv) {
    Options options;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&] {
            if (i + 1 >= argc) die("missing value for " + arg);
            return std::string(argv[++i]);
        };
        if (arg == "--runs") options.runs = std::atoi(value().c_str());
        else if (arg == "--navigations") options.navigations = std::atoi(value().c_str());
        else if (arg == "--size-mb") options.size_mb = std::atof(value().c_str());
        else if (arg == "--cases") options.cases = split(value(), ',');
        else if (arg == "--settle-ms") options.settle_ms = std::atoi(value().c_str());
        else if (arg.rfind("--", 0) == 0) die("unknown option " + arg);
        else programs.push_back(arg);
    }
    if (programs.size() != 2) die("usage: quab-page-bench [options] <program> <floor-program>");
    if (options.runs < 1 || options.navigations < 1 || options.size_mb <= 0) die("bad counts");
    for (const auto& c : options.cases)
        if (c != "large" && c != "small" && c != "memory") die("unknown case " + c);
    options.program = programs[0];
    options.floor = programs[1];
    return options;
}

// ---- Pages ----

// Reports the navigation timing once the load event is over, then follows the server's answer.
std::string reporter(int index) {
    return "<script>addEventListener('load', () => setTimeout(() => {"
           "const t = performance.getEntriesByType('navigation')[0];"
           "const times = {response: t.responseEnd, interactive: t.domInteractive, dcl: t.domContentLoadedEventStart,"
           " dclEnd: t.domContentLoadedEventEnd, load: t.loadEventStart,"
           " paint: (performance.getEntriesByName('first-contentful-paint')[0] || {startTime: -1}).startTime};"
           "fetch('/report/" +
           std::to_string(index) +
           "', {method: 'POST', body: JSON.stringify(times)})"
           ".then((r) => r.text()).then((next) => { if (next !== 'done') location.href = next; });"
           "}, 0));</script>";
}

const std::string small_body = "<h1>bench</h1><p>A small page with <a href=\"/elsewhere\">a link</a> and a list.</p>"
                               "<ul><li>one</li><li>two</li><li>three</li></ul>";

// A long article of about `bytes`: sections of headed paragraphs with links and inline marks, as a
// long server-rendered text (a manual, a thread, a log) has them.
std::string large_body(std::size_t bytes) {
    const std::string words =
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et "
        "dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip "
        "ex ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu "
        "fugiat nulla pariatur. ";
    std::string body;
    body.reserve(bytes + 4096);
    body += "<header id=\"masthead\"><nav class=\"site-nav\"><a href=\"/\">home</a> <a href=\"/about\">about</a>"
            "</nav></header><main id=\"content\">";
    auto append = [&body](const auto&... parts) { ((body += parts), ...); };
    for (int i = 0; body.size() < bytes; ++i) {
        std::string n = std::to_string(i);
        append("<section class=\"entry\" id=\"entry-", n, "\"><h2><a href=\"#entry-", n, "\">Section ", n,
               "</a></h2><p>", words, words, "<em>", n, "</em> ", words, "</p><p>", words, "<a href=\"/item/", n,
               "\">item ", n, "</a> ", words, words, "</p></section>\n");
    }
    body += "</main><footer class=\"site-end\">end</footer>";
    return body;
}

std::string document(const std::string& body, int index) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>bench</title></head><body>" + body +
           reporter(index) + "</body></html>";
}

// ---- Children ----

pid_t start(std::vector<std::string> command, std::vector<std::string> environment) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (auto& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp = bench::environment_pointers(environment);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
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

// Resident memory of the web processes under the program, in MiB.
double web_process_rss_mib(pid_t root) {
    long kib = 0;
    for (pid_t pid : process_tree(root)) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("WebKitWebProces", 0) == 0) kib += bench::kilobytes(pid, "status", "VmRSS:");
    }
    return static_cast<double>(kib) / 1024.0;
}

// ---- Server ----

// Navigation timing of one load, in ms from its navigation start; `paint` is the first contentful
// paint, -1 when there was none before the report.
struct Report {
    double response = 0, interactive = 0, dcl = 0, dcl_end = 0, load = 0, paint = -1;
};

// What the pages of one child's run are, and what they reported.
struct Session {
    std::function<std::string(int)> page;  // the document of load `index`
    int loads = 1;
    bool isolated = true;                 // cross-origin isolated: finer timer steps
    std::vector<int> sample_at;           // loads after which the web process's memory is read
    std::chrono::milliseconds settle{0};  // waited before each sample
    pid_t child = 0;
    std::vector<Report> reports;
    std::vector<double> memory;
    bool done = false;
};

std::mutex mutex;
std::condition_variable changed;
Session* session = nullptr;

double number(const std::string& json, const std::string& key) {
    auto at = json.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::atof(json.c_str() + at + key.size() + 3);
}

std::string response(const std::string& status, const std::string& type, const std::string& body, bool isolated) {
    std::string head = "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nCache-Control: no-store\r\n";
    if (isolated) head += "Cross-Origin-Opener-Policy: same-origin\r\nCross-Origin-Embedder-Policy: require-corp\r\n";
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string answer(const std::string& method, const std::string& path, const std::string& body) {
    std::unique_lock lock(mutex);
    if (!session) return response("503 Service Unavailable", "text/plain", "", false);
    Session& s = *session;
    if (method == "GET" && (path == "/" || path.rfind("/p/", 0) == 0)) {
        int index = path == "/" ? 0 : std::atoi(path.c_str() + 3);
        std::string page = s.page(index);
        return response("200 OK", "text/html; charset=utf-8", page, s.isolated);
    }
    if (method == "POST" && path.rfind("/report/", 0) == 0) {
        int index = std::atoi(path.c_str() + 8);
        s.reports.push_back({number(body, "response"), number(body, "interactive"), number(body, "dcl"),
                             number(body, "dclEnd"), number(body, "load"), number(body, "paint")});
        if (std::find(s.sample_at.begin(), s.sample_at.end(), index) != s.sample_at.end()) {
            pid_t child = s.child;
            lock.unlock();
            std::this_thread::sleep_for(s.settle);
            double mib = web_process_rss_mib(child);
            lock.lock();
            s.memory.push_back(mib);
        }
        bool last = index + 1 >= s.loads;
        if (last) s.done = true;
        changed.notify_all();
        return response("200 OK", "text/plain", last ? "done" : "/p/" + std::to_string(index + 1), s.isolated);
    }
    return response("404 Not Found", "text/plain", "", s.isolated);
}

void handle(int client) {
    std::string request;
    char buffer[65536];
    std::size_t header_end = std::string::npos, length = 0;
    while (true) {
        ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, std::size_t(n));
        if (header_end == std::string::npos && (header_end = request.find("\r\n\r\n")) != std::string::npos) {
            auto at = request.find("Content-Length:");
            if (at == std::string::npos) at = request.find("content-length:");
            length = at != std::string::npos && at < header_end ? std::strtoul(request.c_str() + at + 15, nullptr, 10)
                                                                : 0;
        }
        if (header_end != std::string::npos && request.size() >= header_end + 4 + length) break;
    }
    if (header_end != std::string::npos) {
        std::istringstream line(request.substr(0, request.find("\r\n")));
        std::string method, path;
        line >> method >> path;
        std::string reply = answer(method, path, request.substr(header_end + 4));
        for (std::size_t sent = 0; sent < reply.size();) {
            ssize_t n = write(client, reply.data() + sent, reply.size() - sent);
            if (n <= 0) break;
            sent += std::size_t(n);
        }
    }
    close(client);
}

void serve() {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 64) != 0)
        die("cannot listen on 127.0.0.1:" + std::to_string(port));
    std::thread([listener] {
        for (;;) {
            int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) std::thread(handle, client).detach();
        }
    }).detach();
}

// ---- Runs ----

// Runs one program through the session's pages; false when it did not finish in time.
bool run(const std::string& program, bool is_floor, Session& s) {
    bench::PrivateHome home = bench::make_private_home("quab-page-bench");
    std::vector<std::string> environment = bench::child_environment(home.variables, environ);
    bench::refuse_unless_private(environment, home.root, "page_bench");
    std::vector<std::string> command{program};
    if (is_floor) command.push_back("http://127.0.0.1:" + std::to_string(port) + "/");
    {
        std::lock_guard lock(mutex);
        session = &s;
        s.child = start(command, environment);
    }
    bool finished;
    {
        std::unique_lock lock(mutex);
        finished = changed.wait_for(lock, std::chrono::seconds(120), [&] { return s.done; });
    }
    kill(-s.child, SIGTERM);
    kill(s.child, SIGTERM);
    waitpid(s.child, nullptr, 0);
    {
        std::lock_guard lock(mutex);
        session = nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    bench::remove_private_home(home);
    return finished;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// figure name → (program figures, floor figures), in the order first added
struct Table {
    std::vector<std::string> order;
    std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> figures;
    void add(const std::string& name, bool is_floor, double value) {
        if (!figures.count(name)) order.push_back(name);
        (is_floor ? figures[name].second : figures[name].first).push_back(value);
    }
};

// The large page's parse goes either way in both programs: it runs through and one layout follows,
// or layouts interleave with it and it takes several times longer. The sorted parse parts of each
// program show how often each went the long way, which a median of a few such loads hides.
void print_parse_parts(Table& table) {
    std::printf("\nlarge page: the parse parts of the loads, sorted (ms)\n");
    for (const char* load : {"cold", "warm"}) {
        std::string name = std::string("large page, ") + load + ": the parse part (ms)";
        if (!table.figures.count(name)) continue;
        for (int is_floor = 0; is_floor < 2; ++is_floor) {
            auto parts = is_floor ? table.figures[name].second : table.figures[name].first;
            std::sort(parts.begin(), parts.end());
            std::printf("  %s %-6s", load, is_floor ? "floor" : "quab");
            for (double part : parts) std::printf(" %6.0f", part);
            std::printf("\n");
        }
    }
}

Session session_for(const std::string& name, const Options& options, const std::string& large) {
    Session s;
    if (name == "large") {
        s.page = [&large](int i) { return document(large, i); };
        s.loads = 2;
    } else if (name == "small") {
        s.page = [](int i) { return document(small_body, i); };
        s.loads = 11;
    } else {
        s.page = [](int i) { return document(small_body, i); };
        s.loads = options.navigations + 1;
        s.isolated = false;  // one web process for the whole chain
        s.sample_at = {0, options.navigations};
        s.settle = std::chrono::milliseconds(options.settle_ms);
    }
    return s;
}

// One finished session's figures into the table, and its line of the run.
void record(Table& table, const std::string& name, bool is_floor, int r, const Session& s, const Options& options) {
    const char* who = is_floor ? "floor" : "quab";
    if (name == "large") {
        table.add("large page, cold: navigation start -> load (ms)", is_floor, s.reports[0].load);
        table.add("large page, warm: navigation start -> load (ms)", is_floor, s.reports[1].load);
        // The parse part shows which way each load went: layouts during the parse make it long.
        table.add("large page, cold: the parse part (ms)", is_floor, s.reports[0].interactive - s.reports[0].response);
        table.add("large page, warm: the parse part (ms)", is_floor, s.reports[1].interactive - s.reports[1].response);
        for (int i = 0; i < 2; ++i) {
            const Report& t = s.reports[std::size_t(i)];
            std::printf("  %-6s run %d large %s: load %7.1f ms = response %6.1f, parsed +%6.1f, "
                        "DOMContentLoaded handlers +%5.1f, to load +%6.1f; first paint at %6.1f\n",
                        who, r + 1, i ? "warm" : "cold", t.load, t.response, t.interactive - t.response,
                        t.dcl_end - t.dcl, t.load - t.dcl_end, t.paint);
        }
    } else if (name == "small") {
        std::vector<double> warm, handlers, after;
        for (std::size_t i = 1; i < s.reports.size(); ++i) {
            const Report& t = s.reports[i];
            warm.push_back(t.load - t.dcl);
            handlers.push_back(t.dcl_end - t.dcl);
            after.push_back(t.load - t.dcl_end);
        }
        double cold = s.reports[0].load - s.reports[0].dcl;
        table.add("small page, cold: DOMContentLoaded -> load (ms)", is_floor, cold);
        table.add("small page, warm: DOMContentLoaded -> load (ms)", is_floor, median(warm));
        std::printf("  %-6s run %d small: DOMContentLoaded -> load cold %.2f ms, warm median %.2f ms "
                    "(handlers %.2f, then %.2f)\n",
                    who, r + 1, cold, median(warm), median(handlers), median(after));
    } else {
        double growth = s.memory.size() == 2 ? s.memory[1] - s.memory[0] : -1;
        table.add("web process RSS growth over the navigations (MiB)", is_floor, growth);
        std::printf("  %-6s run %d memory: web process RSS %.1f MiB after the first page, %.1f MiB after %d "
                    "navigations: %+.1f MiB\n",
                    who, r + 1, s.memory.empty() ? -1 : s.memory[0], s.memory.size() == 2 ? s.memory[1] : -1,
                    options.navigations, growth);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    serve();
    const std::string large = large_body(std::size_t(options.size_mb * 1000 * 1000));
    std::printf("page figures: %s against the floor %s, %d interleaved runs\n", options.program.c_str(),
                options.floor.c_str(), options.runs);
    std::printf("large page: %.2f MB of HTML; memory: %d navigations after the first page\n",
                static_cast<double>(large.size()) / 1e6, options.navigations);

    Table table;
    for (const auto& name : options.cases) {
        for (int r = 0; r < options.runs; ++r) {
            // Alternate which goes first, so neither always runs on a warmer machine.
            for (int k = 0; k < 2; ++k) {
                bool is_floor = (k == 0) == (r % 2 == 1);
                Session s = session_for(name, options, large);
                const std::string& program = is_floor ? options.floor : options.program;
                if (!run(program, is_floor, s)) {
                    std::fprintf(stderr, "page_bench: %s did not finish the %s case (%zu loads)\n", program.c_str(),
                                 name.c_str(), s.reports.size());
                    continue;
                }
                record(table, name, is_floor, r, s, options);
                std::fflush(stdout);
            }
        }
    }

    if (table.figures.count("large page, cold: the parse part (ms)")) print_parse_parts(table);
    std::printf("\nmedians                                              quab      floor   ratio  difference\n");
    for (const auto& name : table.order) {
        double q = median(table.figures[name].first), f = median(table.figures[name].second);
        std::printf("  %-48s %8.2f  %8.2f  x%5.2f  %+8.2f\n", name.c_str(), q, f, f != 0 ? q / f : 0, q - f);
    }
    return 0;
}
