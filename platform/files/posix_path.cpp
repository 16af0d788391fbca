/*
 * Works on paths purely as text, without touching the file system, so `a/../b` becomes `b` even
 * where `a` is a symbolic link. normalize and resolve share collapse, whose result has no leading
 * slash: they decide beforehand whether the path is absolute and put the slash back. join goes
 * through normalize, and basename, dirname and extname only cut the string.
 */
#include "platform/files/posix_path.h"

namespace platform::posix_path {

namespace {

std::string_view without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

// Empty pieces are kept, so `a/` gives `a` and an empty piece. The views point into path, which
// has to outlive them.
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
            // A kept `..` is not cancelled by another one: `a/../../b` gives `../b`, while
            // `/a/../../b` gives `b`, before its slash is put back.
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
    // The name has to be longer than ext, so `.txt` with the ext `.txt` stays whole instead of
    // becoming empty.
    if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) name.remove_suffix(ext.size());
    return std::string(name);
}

std::string dirname(std::string_view path) {
    if (path.empty()) return ".";
    path = without_trailing_slashes(path);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    // For `/a` the text before the slash is empty, which stands for the root; for `a//b` this
    // strip turns `a/` into `a`.
    std::string_view parent = without_trailing_slashes(path.substr(0, slash));
    if (parent.empty() || parent == "/") return "/";
    return std::string(parent);
}

std::string extname(std::string_view path) {
    std::string name = basename(path);
    auto first = name.find_first_not_of('.');
    auto dot = name.rfind('.');
    // Leading dots do not start an extension: `.bashrc` has none, while `.a.txt` has `.txt`.
    if (first == std::string::npos || dot == std::string::npos || dot < first) return "";
    return name.substr(dot);
}

std::string normalize(std::string_view path) {
    if (path.empty()) return ".";
    bool absolute = is_absolute(path);
    bool trailing = path.back() == '/';
    std::string out = collapse(path, absolute);
    // `a/..` gives `.` and `a/../` gives `./`.
    if (out.empty()) return absolute ? "/" : trailing ? "./" : ".";
    if (trailing) out += '/';
    return absolute ? "/" + out : out;
}

std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts) {
        // Without the skip, `a` followed by an empty part would give `a/`.
        if (part.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    return joined.empty() ? "." : normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
    std::string resolved;
    bool absolute = false;
    // Reads from the right and stops at the first absolute part: `/x`, `/y`, `../z` builds
    // `/y/../z`, which collapses to `/z`, and `/x` is never read.
    for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
        if (it->empty()) continue;
        resolved = resolved.empty() ? *it : std::string(*it).append("/").append(resolved);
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

}  // namespace platform::posix_path
