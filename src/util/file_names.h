// Names and paths for downloaded files.
#pragma once

#include <string>
#include <string_view>

namespace quab {

// Whether the status of the entry at path can be read, following links: a dangling link or an
// unreadable entry counts as absent.
bool path_exists(const std::string& path);

// One plain path component from a requested name: the last non-blank segment
// between "/" or "\" separators, trimmed; "download" when none is usable.
std::string sanitize_file_name(std::string_view requested);

// The first path, counting "-N" upward in the file stem, at which nothing
// exists. Reads only the status of each candidate.
std::string unique_download_path(std::string_view path);

// The candidate that follows path, whether or not anything exists at either:
// a.pdf gives a-1.pdf, report-7.pdf gives report-8.pdf.
std::string next_download_path(std::string_view path);

}  // namespace quab
