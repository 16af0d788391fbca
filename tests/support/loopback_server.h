// Runs tests/fixtures/http_server.py on 127.0.0.1 for the lifetime of the object.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef QUAB_FIXTURES_DIR
#error "QUAB_FIXTURES_DIR must name tests/fixtures"
#endif

namespace quab_test {

// The server's body pattern: byte i is i % 251.
inline std::string body_pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

class LoopbackServer {
public:
    LoopbackServer() {
        int to_server[2], from_server[2];
        if (::pipe2(to_server, O_CLOEXEC) != 0 || ::pipe2(from_server, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
        std::string script = QUAB_FIXTURES_DIR "/http_server.py";
        char python[] = "/usr/bin/python3";
        char watch[] = "--watch-stdin";
        char* argv[] = {python, script.data(), watch, nullptr};
        int spawned = ::posix_spawn(&pid_, python, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_server[0]);
        ::close(from_server[1]);
        stdin_ = to_server[1];
        if (spawned != 0) {
            ::close(from_server[0]);
            throw std::runtime_error("cannot start " + script);
        }
        // The first line is the port; the server closes nothing else on stdout.
        FILE* out = ::fdopen(from_server[0], "r");
        char line[32] = {};
        bool read = out != nullptr && std::fgets(line, sizeof line, out) != nullptr;
        if (out != nullptr) std::fclose(out);
        port_ = read ? std::atoi(line) : 0;
        if (port_ <= 0) {
            stop();
            throw std::runtime_error("the loopback server printed no port");
        }
    }

    ~LoopbackServer() { stop(); }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(std::string_view path) const { return origin() + std::string(path); }

private:
    // Closing its stdin ends the server; a kill by its pid only if it lingers.
    void stop() {
        if (pid_ <= 0) return;
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
        for (int i = 0; i < 50; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return void(pid_ = 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

    pid_t pid_ = 0;
    int stdin_ = -1;
    int port_ = 0;
};

}  // namespace quab_test
