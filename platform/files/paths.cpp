/*
 * Finds the home, configuration, cache and download directories from the environment, the password
 * database and user-dirs.dirs. Everything is read again at each call. config_dir and cache_dir
 * share xdg_dir, and download_dir builds on config_dir, since user-dirs.dirs lies in the
 * configuration directory.
 */
#include "platform/files/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace platform {

Result<std::string> home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return std::string(entry->pw_dir);
    return fail("unknown path: the home directory cannot be determined");
}

namespace {

// An XDG base directory: the variable when it holds an absolute path, else the home directory's default.
Result<std::string> xdg_dir(const char* variable, const char* under_home) {
    // Testing the first character rejects an empty value as well as a relative one. An absolute
    // value is returned before home_dir is asked, so it works without a home directory.
    if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/') return std::string(xdg);
    auto home = home_dir();
    if (!home) return home;
    return *home + "/" + under_home;
}

}  // namespace

Result<std::string> config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

Result<std::string> cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

Result<std::string> download_dir() {
    auto config = config_dir();
    auto home = home_dir();
    if (!config || !home) return fail("unknown path: no download directory");
    std::ifstream in(*config + "/user-dirs.dirs");
    std::string line;
    std::optional<std::string> found;
    while (std::getline(in, line)) {
        // XDG_DOWNLOAD_DIR="$HOME/Downloads" or an absolute path, in double quotes
        const std::string key = "XDG_DOWNLOAD_DIR=";
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        // A value of blanks only gives npos, and npos + 1 is 0, so all of it is erased.
        value.erase(value.find_last_not_of(" \t\r") + 1);
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        // `"$HOME/Downloads/"` loses its quotes here, becomes `/home/u/Downloads/` for the home
        // `/home/u`, and ends as `/home/u/Downloads`.
        value = value.substr(1, value.size() - 2);
        std::string path;
        // "$HOME" must be a whole component: "$HOMEX/y" names nothing under the home directory.
        if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) path = *home + value.substr(5);
        else if (!value.empty() && value.front() == '/') path = value;
        else continue;
        for (std::size_t i = 0; (i = path.find('\\', i)) != std::string::npos; ++i) path.erase(i, 1);
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        // A later valid line overrides this one, while a malformed one is skipped and leaves it.
        found = path;
    }
    if (!found) return fail("unknown path: no download directory");
    return *found;
}

}  // namespace platform
