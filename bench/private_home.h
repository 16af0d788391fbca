// A private home for benchmark processes: a fresh temporary directory that stands in for HOME, the
// XDG base directories, the runtime directory and the download directory, so that no benchmark
// reads or writes the caller's own.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using Variables = std::vector<std::pair<std::string, std::string>>;

struct PrivateHome {
    std::filesystem::path root;  // the fresh temporary directory; everything else lies under it
    std::filesystem::path home;
    std::filesystem::path downloads;  // named in the home's user-dirs.dirs
    Variables variables;              // HOME, XDG_*_HOME, XDG_RUNTIME_DIR
};

// Makes a fresh directory under `base` (the temp directory when empty). Exits with a message on failure.
PrivateHome make_private_home(const std::string& bench, const std::string& base = {});

// Removes the directory and everything under it.
void remove_private_home(const PrivateHome& home);

// The `inherited` environment with each of `variables` in it exactly once: every inherited entry
// of the same name is dropped, since getenv takes the first of several.
std::vector<std::string> child_environment(const Variables& variables, char** inherited);

// Exits with a message unless every directory variable that the programs read (HOME, the XDG base
// and runtime directories) is set exactly once in `environment` and lies under `root`.
void refuse_unless_private(const std::vector<std::string>& environment, const std::filesystem::path& root,
                           const std::string& bench);

// Ends the benchmark with "<bench>: <text>" on standard error and status 1.
[[noreturn]] void die(const std::string& bench, const std::string& text);

// NULL-terminated pointers into `environment`, for exec.
std::vector<char*> environment_pointers(std::vector<std::string>& environment);

}  // namespace bench
