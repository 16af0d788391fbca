/*
 * Builds a throwaway directory tree with mkdtemp, pairs it with the environment variables that
 * point into it, and checks an environment before a program is started with it. The usual order is
 * make_private_home, child_environment to merge its variables over the inherited ones,
 * refuse_unless_private on the result, then environment_pointers for exec, and remove_private_home
 * at the end. Creation and check failures end the process through die.
 */
#include "bench/private_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace bench {

namespace fs = std::filesystem;

namespace {

constexpr const char* directory_variables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                               "XDG_CACHE_HOME", "XDG_STATE_HOME",  "XDG_RUNTIME_DIR"};

[[noreturn]] void refuse(const std::string& bench, const std::string& text) {
    die(bench, text + "; refusing to run outside a private home");
}

std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Compares whole path components after resolving symlinks and "..", so /tmp/ab is not under
// /tmp/a. A relative path is refused as given, because its meaning would depend on the working
// directory.
bool lies_under(const fs::path& path, const fs::path& root) {
    std::error_code error;
    fs::path real = fs::weakly_canonical(path, error);
    if (error || !path.is_absolute()) return false;
    fs::path base = fs::weakly_canonical(root, error);
    if (error) return false;
    auto [r, p] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    // All of root must match and something must remain: root itself leaves p at the end and fails.
    return r == base.end() && p != real.end();
}

}  // namespace

void die(const std::string& bench, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", bench.c_str(), text.c_str());
    std::exit(1);
}

PrivateHome make_private_home(const std::string& bench, const std::string& base) {
    fs::path parent = base.empty() ? fs::temp_directory_path() : fs::path(base);
    std::string pattern = (parent / (bench + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the X's in pattern, which is why root is taken from it
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) refuse(bench, "cannot create a directory in " + parent.string());
    PrivateHome h;
    h.root = pattern;
    h.home = h.root / "home";
    h.downloads = h.root / "Downloads";
    fs::path runtime = h.root / "runtime";
    std::error_code error;
    for (const fs::path& dir : {h.home / ".config", h.home / ".local/share", h.home / ".local/state", h.home / ".cache",
                                h.downloads, runtime})
        fs::create_directories(dir, error);
    // A runtime directory must be accessible to its owner alone, and create_directories leaves the
    // mode to the umask.
    if (error || ::chmod(runtime.c_str(), 0700) != 0) refuse(bench, "cannot lay out " + h.root.string());
    std::ofstream(h.home / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << h.downloads.string() << "\"\n";
    // These names must cover directory_variables, or refuse_unless_private would meet a missing or
    // inherited value.
    h.variables = {{"HOME", h.home.string()},
                   {"XDG_CONFIG_HOME", (h.home / ".config").string()},
                   {"XDG_DATA_HOME", (h.home / ".local/share").string()},
                   {"XDG_STATE_HOME", (h.home / ".local/state").string()},
                   {"XDG_CACHE_HOME", (h.home / ".cache").string()},
                   {"XDG_RUNTIME_DIR", runtime.string()}};
    return h;
}

void remove_private_home(const PrivateHome& home) {
    std::error_code ignored;
    fs::remove_all(home.root, ignored);
}

std::vector<std::string> child_environment(const Variables& variables, char** inherited) {
    std::vector<std::string> environment;
    for (char** e = inherited; e != nullptr && *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = name_of(entry);
        bool replaced = false;
        for (const auto& [n, v] : variables) replaced = replaced || n == name;
        if (!replaced) environment.push_back(std::move(entry));
    }
    // The first of several equal names wins: a HOME placed after the home's own is dropped.
    for (const auto& [name, value] : variables) {
        bool seen = false;
        for (const auto& entry : environment) seen = seen || name_of(entry) == name;
        if (!seen) environment.push_back(std::string(name).append("=").append(value));
    }
    return environment;
}

void refuse_unless_private(const std::vector<std::string>& environment, const fs::path& root,
                           const std::string& bench) {
    for (const char* name : directory_variables) {
        int count = 0;
        std::string value;
        for (const auto& entry : environment)
            if (name_of(entry) == name) {
                ++count;
                // Without '=' find gives npos, and npos + 1 wraps to 0, so the whole entry becomes
                // the value.
                value = entry.substr(entry.find('=') + 1);
            }
        if (count != 1) refuse(bench, std::string(name) + " is set " + std::to_string(count) + " times");
        if (!lies_under(value, root)) refuse(bench, std::string(name) + "=" + value + " is not under " + root.string());
    }
}

// The pointers stay valid only while the vector and its strings are neither changed nor destroyed.
std::vector<char*> environment_pointers(std::vector<std::string>& environment) {
    std::vector<char*> pointers;
    pointers.reserve(environment.size() + 1);
    for (auto& entry : environment) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace bench
