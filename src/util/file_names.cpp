#include "src/util/file_names.h"

#include <cstdint>
#include <optional>

#include "platform/files/free_name.h"
#include "src/util/text.h"

namespace quab {

namespace {

constexpr std::string_view default_name = "download";

// An unsigned 32-bit decimal: one optional "+", then ASCII digits.
std::optional<std::uint32_t> parse_counter(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::string next_stem(std::string_view stem) {
    std::size_t dash = stem.rfind('-');
    if (dash != std::string_view::npos) {
        auto n = parse_counter(stem.substr(dash + 1));
        // At the largest counter there is no next number: start a new counter
        // after it (n-4294967295 gives n-4294967295-1), which stays free-seeking.
        if (n && *n < UINT32_MAX) return std::string(stem.substr(0, dash + 1)) + std::to_string(*n + 1);
    }
    return std::string(stem) + "-1";
}

// "_" for the controls that would cut the name short or make it display as another.
std::string replace_controls(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(name[k]); };
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (byte(i) < 0x20) {
            out += '_';
            continue;
        }
        // U+202A..U+202E are E2 80 AA..AE; U+2066..U+2069 are E2 81 A6..A9.
        if (byte(i) == 0xE2 && i + 2 < name.size()) {
            unsigned char second = byte(i + 1), third = byte(i + 2);
            if ((second == 0x80 && third >= 0xAA && third <= 0xAE) ||
                (second == 0x81 && third >= 0xA6 && third <= 0xA9)) {
                out += '_';
                i += 2;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

}  // namespace

std::string sanitize_file_name(std::string_view requested) {
    std::string_view rest = requested;
    while (true) {
        std::size_t separator = rest.find_last_of("/\\");
        std::string_view segment = trim(separator == std::string_view::npos ? rest : rest.substr(separator + 1));
        if (!segment.empty()) {
            // A "." or ".." segment ends the walk: it must never name a directory.
            if (segment == "." || segment == "..") return std::string(default_name);
            return replace_controls(segment);
        }
        if (separator == std::string_view::npos) return std::string(default_name);
        rest = rest.substr(0, separator);
    }
}

std::string unique_download_path(std::string_view path) {
    return platform::first_free_name(std::string(path), next_download_path, platform::LinkPolicy::Followed);
}

std::string next_download_path(std::string_view path) {
    std::size_t slash = path.rfind('/');
    std::string_view directory = slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
    std::string_view name = path.substr(directory.size());
    if (name == "..") name = {};  // not a file name

    std::size_t dot = name.rfind('.');
    bool has_extension = dot != std::string_view::npos && dot != 0;
    std::string_view stem = has_extension ? name.substr(0, dot) : name;
    std::string next = std::string(directory) + next_stem(stem);
    if (has_extension) {
        next += '.';
        next += name.substr(dot + 1);
    }
    return next;
}

}  // namespace quab
