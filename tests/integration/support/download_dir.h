// The download directory of this test process, as tests of downloads read it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/integration/support/harness.h"

namespace quab_test {

// The directory is the process's: each case empties it first.
inline void empty_download_dir() {
    std::filesystem::create_directories(download_dir());
    for (const auto& entry : std::filesystem::directory_iterator(download_dir()))
        std::filesystem::remove_all(entry.path());
}

// The names of the files in it.
inline std::set<std::string> downloaded_files() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(download_dir()))
        names.insert(entry.path().filename().string());
    return names;
}

// The bytes of one of them; empty when there is no such file.
inline std::string downloaded_bytes(const std::string& name) {
    std::ifstream in(download_dir() + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace quab_test
