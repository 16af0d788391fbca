/*
 * Finds the user's directories in two ways that share the same XDG and user-dirs.dirs helpers.
 * home_dir, config_dir, cache_dir and download_dir read the process environment at each call,
 * while base_directory works from the BaseDirectoryInputs it is given, which
 * process_directory_inputs fills from the process. These functions compute paths without checking
 * that the directory exists; ensure_directory is what creates one.
 */
#include "platform/files/directories.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/files/posix_path.h"

namespace platform {

// An empty HOME counts as unset. getpwuid returns storage that a later call may overwrite, so its
// text is copied out at once.
Result<std::string> home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return std::string(entry->pw_dir);
    return fail("unknown path: the home directory cannot be determined");
}

namespace {

// An XDG base directory: the variable's value when it is an absolute path, else the home directory's default.
std::string xdg_path(const std::optional<std::string>& value, std::string_view home, std::string_view under_home) {
    if (value && posix_path::is_absolute(*value)) return *value;
    return std::string(home) + "/" + std::string(under_home);
}

std::optional<std::string> process_env(std::string_view name) {
    // The copy supplies the terminating null that a string_view need not have. A variable set to
    // nothing comes back as an empty string, which xdg_path rejects as not absolute.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

Result<std::string> xdg_dir(std::string_view variable, std::string_view under_home) {
    // The home directory is looked up first, so the call fails without one even when the variable
    // holds an absolute path.
    auto home = home_dir();
    if (!home) return home;
    return xdg_path(process_env(variable), *home, under_home);
}

// The text of the user's user-dirs.dirs; empty when there is none.
std::string user_dirs_text(const std::string& config) {
    std::ifstream in(config + "/user-dirs.dirs");
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

Result<std::string> config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

Result<std::string> cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

Result<std::string> download_dir() {
    auto config = config_dir();
    auto home = home_dir();
    if (!config || !home) return fail("unknown path: no download directory");
    auto found = user_dir_entry(user_dirs_text(*config), "DOWNLOAD", *home);
    if (!found) return fail("unknown path: no download directory");
    return *found;
}

std::optional<std::string> working_dir() {
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return std::nullopt;
    std::string dir = cwd;
    std::free(cwd);
    return dir;
}

// With home `/home/u` and key `MUSIC`, the line `XDG_MUSIC_DIR="$HOME/Music/"` yields
// `$HOME/Music/` without its quotes, then `/home/u/Music/`, and ends as `/home/u/Music`. A
// malformed line is skipped and leaves an earlier match in place.
std::optional<std::string> user_dir_entry(std::string_view user_dirs, std::string_view key, std::string_view home) {
    std::istringstream lines{std::string(user_dirs)};
    const std::string prefix = "XDG_" + std::string(key) + "_DIR=";
    std::string line;
    std::optional<std::string> found;
    while (std::getline(lines, line)) {
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
        std::string value = line.substr(start + prefix.size());
        // For a value of blanks only, find_last_not_of gives npos and npos + 1 wraps to 0, so
        // everything is erased and the length check skips the line.
        value.erase(value.find_last_not_of(" \t\r") + 1);
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        std::string path;
        // "$HOME" must be a whole component: "$HOMEX/y" names nothing under the home directory.
        if (value == "$HOME" || value.starts_with("$HOME/")) path = std::string(home) + value.substr(5);
        else if (posix_path::is_absolute(value)) path = value;
        else continue;
        // Moving past i after each erase keeps the character that followed the backslash, so two
        // backslashes in a row end as one.
        for (std::size_t i = 0; (i = path.find('\\', i)) != std::string::npos; ++i) path.erase(i, 1);
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        found = path;
    }
    return found;
}

BaseDirectoryInputs process_directory_inputs(std::string identifier) {
    BaseDirectoryInputs inputs;
    inputs.env = process_env;
    auto home = home_dir();
    // With the home directory unknown, config_dir fails as well and user_dirs stays empty; the
    // defaults then lie under the root, as in `/.config`.
    inputs.home = home ? *home : "/";
    if (auto config = config_dir()) inputs.user_dirs = user_dirs_text(*config);
    inputs.identifier = std::move(identifier);
    return inputs;
}

namespace {

// Named directories are handed out normalized and without a trailing slash.
std::string clean(std::string_view path) {
    std::string out = posix_path::normalize(path);
    // normalize leaves at most one trailing slash, so a single pop is enough; the size check
    // spares the root.
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::optional<std::string> env_value(const BaseDirectoryInputs& in, std::string_view name) {
    // An empty env function means that no variable is set; calling it would throw
    // std::bad_function_call.
    return in.env ? in.env(name) : std::nullopt;
}

// XDG base directories count only when absolute.
std::optional<std::string> absolute_env(const BaseDirectoryInputs& in, std::string_view name) {
    auto value = env_value(in, name);
    if (value && posix_path::is_absolute(*value)) return clean(*value);
    return std::nullopt;
}

std::string xdg_base(const BaseDirectoryInputs& in, std::string_view variable, std::string_view fallback) {
    return clean(xdg_path(env_value(in, variable), in.home, fallback));
}

// Pairs a name that base_directory accepts with the middle part of its user-dirs.dirs variable:
// `audio` is looked up as XDG_MUSIC_DIR.
struct UserDirectory {
    std::string_view name;
    std::string_view key;
};

constexpr UserDirectory kUserDirectories[] = {
    {"desktop", "DESKTOP"},  {"document", "DOCUMENTS"}, {"download", "DOWNLOAD"},  {"audio", "MUSIC"},
    {"picture", "PICTURES"}, {"public", "PUBLICSHARE"}, {"template", "TEMPLATES"}, {"video", "VIDEOS"},
};

}  // namespace

Result<std::string> base_directory(std::string_view name, const BaseDirectoryInputs& in) {
    // Lambdas, so that a variable is read only for the directory asked for. app appends the
    // identifier as it stands: `/home/u/.config` and `org.demo` give `/home/u/.config/org.demo`.
    auto config = [&] { return xdg_base(in, "XDG_CONFIG_HOME", ".config"); };
    auto data = [&] { return xdg_base(in, "XDG_DATA_HOME", ".local/share"); };
    auto cache = [&] { return xdg_base(in, "XDG_CACHE_HOME", ".cache"); };
    auto app = [&](const std::string& base) { return base + "/" + in.identifier; };

    if (name == "home") return clean(in.home);
    if (name == "config") return config();
    if (name == "data" || name == "local_data") return data();
    if (name == "cache") return cache();
    if (name == "state") return xdg_base(in, "XDG_STATE_HOME", ".local/state");
    if (name == "executable") return clean(in.home + "/.local/bin");
    if (name == "font") return data() + "/fonts";
    if (name == "runtime") {
        // There is no default here, so an unset or relative value is an error; temp falls back to
        // /tmp in the same case.
        if (auto value = absolute_env(in, "XDG_RUNTIME_DIR")) return *value;
        return fail("unknown path: XDG_RUNTIME_DIR is not set");
    }
    if (name == "temp") {
        if (auto value = absolute_env(in, "TMPDIR")) return *value;
        return std::string("/tmp");
    }
    if (name == "app_config") return app(config());
    if (name == "app_data" || name == "app_local_data") return app(data());
    if (name == "app_cache") return app(cache());
    if (name == "app_log") return app(data()) + "/logs";
    for (const UserDirectory& dir : kUserDirectories) {
        if (name != dir.name) continue;
        if (auto found = user_dir_entry(in.user_dirs, dir.key, in.home)) return clean(*found);
        // Only the desktop has a fallback; the other user directories are an error when
        // user-dirs.dirs does not set them.
        if (dir.name == "desktop") return clean(in.home + "/Desktop");
        return fail("unknown path: no " + std::string(dir.name) + " directory is set in user-dirs.dirs");
    }
    return fail("unknown directory `" + std::string(name) + "`");
}

Result<void, int> ensure_directory(const std::string& path) {
    struct stat entry {};
    if (lstat(path.c_str(), &entry) == 0) return {};
    // Each prefix in turn; a directory that appears meanwhile counts as made.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        // For `/a/b` the prefixes are `/a` at 2 and `/a/b` at 4. Starting at 1 keeps the leading
        // slash from giving an empty prefix.
        if (at != path.size() && path[at] != '/') continue;
        std::string prefix = path.substr(0, at);
        if (mkdir(prefix.c_str(), 0777) == 0) continue;
        int error = errno;
        if (error != EEXIST) return Err{error};
        struct stat st {};
        // stat follows links, so a link to a directory passes. Anything else in the way is ENOTDIR
        // for a parent and EEXIST for the last component.
        if (stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Err{at == path.size() ? EEXIST : ENOTDIR};
    }
    return {};
}

}  // namespace platform
