// Names and paths for downloaded files.
#pragma once

#include <string>
#include <string_view>

namespace quab {

// Whether the status of the entry at path can be read, following links: a dangling link or an
// unreadable entry counts as absent.
bool path_exists(const std::string& path);

// One plain path component from a requested name: the last non-blank segment
// between "/" or "\" separators, trimmed; "download" when none is usable. Each C0
// control (NUL included) and each bidirectional embedding, override or isolate
// control in it becomes "_", so that the name reaches the file system whole and
// displays as what it is.
std::string sanitize_file_name(std::string_view requested);

// How many candidates a free-name search tries at most.
inline constexpr int max_name_candidates = 10000;

// The first path, counting "-N" upward in the file stem, for which taken is false;
// when that many are taken, the max_name_candidates-th, taken or not (an exclusive
// creation then refuses it), so that no name keeps the search going for ever.
std::string first_free_path(std::string_view path, bool (*taken)(const std::string& path));

// first_free_path with path_exists: reads only the status of each candidate.
std::string unique_download_path(std::string_view path);

// The candidate that follows path, whether or not anything exists at either:
// a.pdf gives a-1.pdf, report-7.pdf gives report-8.pdf.
std::string next_download_path(std::string_view path);

}  // namespace quab
