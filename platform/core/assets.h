// App-local content: a table of Brotli-compressed documents, looked up by path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct AssetEntry {
    std::string_view path;
    std::string_view compressed;  // refers to constant data
};

struct AssetTable {
    std::vector<AssetEntry> assets;
    std::vector<std::string_view> global_script_hashes;

    // The decompressed document at exactly this path; nothing when absent or damaged.
    std::optional<std::string> get(std::string_view path) const;
    const std::vector<AssetEntry>& iter() const { return assets; }
    // No page has script hashes of its own, so every page gets the global ones; no policy uses them.
    std::vector<std::string_view> csp_hashes(std::string_view page_path) const;
};

}  // namespace platform
