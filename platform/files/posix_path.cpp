#include "platform/files/posix_path.h"

#include <sstream>

namespace platform::posix_path {

namespace {

std::string_view without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Resolves "." and ".." over the segments; ".." above the root of an absolute path stays at the root.
std::string collapse(std::string_view path, bool absolute) {
    std::vector<std::string_view> kept;
    for (std::string_view segment : segments(path)) {
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            if (!kept.empty() && kept.back() != "..") kept.pop_back();
            else if (!absolute) kept.push_back(segment);
            continue;
        }
        kept.push_back(segment);
    }
    std::string out;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) out += '/';
        out += kept[i];
    }
    return out;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string basename(std::string_view path, std::string_view ext) {
    path = without_trailing_slashes(path);
    if (path == "/") return "";
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) name.remove_suffix(ext.size());
    return std::string(name);
}

std::string dirname(std::string_view path) {
    if (path.empty()) return ".";
    path = without_trailing_slashes(path);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    std::string_view parent = without_trailing_slashes(path.substr(0, slash));
    if (parent.empty() || parent == "/") return "/";
    return std::string(parent);
}

std::string extname(std::string_view path) {
    std::string name = basename(path);
    auto first = name.find_first_not_of('.');
    auto dot = name.rfind('.');
    if (first == std::string::npos || dot == std::string::npos || dot < first) return "";
    return name.substr(dot);
}

std::string normalize(std::string_view path) {
    if (path.empty()) return ".";
    bool absolute = is_absolute(path);
    bool trailing = path.back() == '/';
    std::string out = collapse(path, absolute);
    if (out.empty()) return absolute ? "/" : trailing ? "./" : ".";
    if (trailing) out += '/';
    return absolute ? "/" + out : out;
}

std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    return joined.empty() ? "." : normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
    std::string resolved;
    bool absolute = false;
    for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
        if (it->empty()) continue;
        resolved = resolved.empty() ? *it : *it + "/" + resolved;
        absolute = is_absolute(*it);
    }
    if (!absolute) {
        resolved = resolved.empty() ? std::string(cwd) : std::string(cwd) + "/" + resolved;
        absolute = is_absolute(cwd);
    }
    std::string out = collapse(resolved, absolute);
    if (absolute) return "/" + out;
    return out.empty() ? "." : out;
}

namespace {

// Directories are handed out normalized and without a trailing slash.
std::string clean(std::string_view path) {
    std::string out = normalize(path);
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// XDG base directories count only when absolute.
std::optional<std::string> absolute_env(const BaseDirectoryInputs& in, std::string_view name) {
    auto value = in.env ? in.env(name) : std::nullopt;
    if (value && is_absolute(*value)) return clean(*value);
    return std::nullopt;
}

std::string xdg_base(const BaseDirectoryInputs& in, std::string_view variable, std::string_view fallback) {
    if (auto value = absolute_env(in, variable)) return *value;
    return clean(in.home + "/" + std::string(fallback));
}

// XDG_<KEY>_DIR="$HOME/..." or an absolute path, in double quotes; the last line wins.
std::optional<std::string> user_dir(const BaseDirectoryInputs& in, std::string_view key) {
    std::istringstream lines(in.user_dirs);
    std::string line;
    std::optional<std::string> found;
    std::string prefix = "XDG_" + std::string(key) + "_DIR=";
    while (std::getline(lines, line)) {
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
        std::string value = line.substr(start + prefix.size());
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        std::string path;
        if (value.rfind("$HOME", 0) == 0) path = in.home + value.substr(5);
        else if (is_absolute(value)) path = value;
        else continue;
        for (std::size_t i = 0; (i = path.find('\\', i)) != std::string::npos; ++i) path.erase(i, 1);
        found = clean(path);
    }
    return found;
}

struct UserDirectory {
    std::string_view name;
    std::string_view key;
};

constexpr UserDirectory kUserDirectories[] = {
    {"desktop", "DESKTOP"},     {"document", "DOCUMENTS"}, {"download", "DOWNLOAD"}, {"audio", "MUSIC"},
    {"picture", "PICTURES"},    {"public", "PUBLICSHARE"}, {"template", "TEMPLATES"}, {"video", "VIDEOS"},
};

}  // namespace

Result<std::string> base_directory(std::string_view name, const BaseDirectoryInputs& in) {
    auto config = [&] { return xdg_base(in, "XDG_CONFIG_HOME", ".config"); };
    auto data = [&] { return xdg_base(in, "XDG_DATA_HOME", ".local/share"); };
    auto cache = [&] { return xdg_base(in, "XDG_CACHE_HOME", ".cache"); };
    auto app = [&](std::string base) { return base + "/" + in.identifier; };

    if (name == "home") return clean(in.home);
    if (name == "config") return config();
    if (name == "data" || name == "local_data") return data();
    if (name == "cache") return cache();
    if (name == "state") return xdg_base(in, "XDG_STATE_HOME", ".local/state");
    if (name == "executable") return clean(in.home + "/.local/bin");
    if (name == "font") return data() + "/fonts";
    if (name == "runtime") {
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
        if (auto found = user_dir(in, dir.key)) return *found;
        if (dir.name == "desktop") return clean(in.home + "/Desktop");
        return fail("unknown path: no " + std::string(dir.name) + " directory is set in user-dirs.dirs");
    }
    return fail("unknown directory `" + std::string(name) + "`");
}

}  // namespace platform::posix_path
