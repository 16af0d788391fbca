// Names and paths for downloaded files.
#pragma once

#include <string>
#include <string_view>

namespace quab {

// One plain path component from a requested name: the last non-blank segment
// between "/" or "\" separators, trimmed; "download" when none is usable. Each C0
// control (NUL included) and each bidirectional embedding, override or isolate
// control in it becomes "_", so that the name reaches the file system whole and
// displays as what it is.
std::string sanitize_file_name(std::string_view requested);

// The first path, counting "-N" upward in the file stem, at which nothing exists, links followed
// (a dangling link counts as free); reads only the status of each candidate. The search is
// bounded (platform::max_name_candidates), its last candidate returned when every one is taken.
std::string unique_download_path(std::string_view path);

// The candidate that follows path, whether or not anything exists at either:
// a.pdf gives a-1.pdf, report-7.pdf gives report-8.pdf.
std::string next_download_path(std::string_view path);

}  // namespace quab
