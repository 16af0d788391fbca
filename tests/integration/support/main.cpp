// Integration tests run real GTK windows and webviews on this process's main thread, with a
// private HOME whose download directory is named in user-dirs.dirs, and a session bus of their own,
// so that notification daemons and launcher-entry signals of parallel tests never meet.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

struct PrivateBus {
    pid_t pid = 0;
    std::string address;
};

// dbus-daemon with the session configuration; it ends with this process even when a test crashes.
PrivateBus start_private_bus() {
    int address_pipe[2];
    if (::pipe(address_pipe) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(address_pipe[0]);
        // It says on stderr that it may not raise its file limit; nothing else it says matters here.
        // Neither output is the test's: the services it starts inherit them, and one that outlived
        // this process would keep ctest waiting on the test's pipes after the test had ended.
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        std::string fd = "--print-address=" + std::to_string(address_pipe[1]);
        ::execl("/usr/bin/dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nosyslog", fd.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(address_pipe[1]);
    PrivateBus bus{pid, ""};
    char buffer[512];
    ssize_t n;
    while ((n = ::read(address_pipe[0], buffer, sizeof buffer)) > 0) {
        bus.address.append(buffer, std::size_t(n));
        if (bus.address.find('\n') != std::string::npos) break;
    }
    ::close(address_pipe[0]);
    while (!bus.address.empty() && (bus.address.back() == '\n' || bus.address.back() == '\r')) bus.address.pop_back();
    return bus;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    char pattern[] = "/tmp/quab-it-XXXXXX";
    std::string home = g_mkdtemp(pattern);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    g_mkdir_with_parents((home + "/.config").c_str(), 0700);
    g_mkdir_with_parents((home + "/Downloads").c_str(), 0700);
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    PrivateBus bus = start_private_bus();
    if (!bus.address.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
    else std::fprintf(stderr, "no private session bus; using the inherited one\n");
    int status = RUN_ALL_TESTS();
    if (bus.pid > 0) {
        ::kill(bus.pid, SIGTERM);
        ::waitpid(bus.pid, nullptr, 0);
    }
    std::string remove = "rm -rf '" + home + "'";
    (void)std::system(remove.c_str());
#ifdef __SANITIZE_ADDRESS__
    // _exit skips the leak check that would run at exit: run it here, failing the run as it would.
    if (__lsan_do_recoverable_leak_check() != 0 && status == 0) status = 23;
#endif
    // As the program does: web-process and worker threads may still run, so no static destructors.
    std::fflush(nullptr);
    ::_exit(status);
}
