// A file that is written out of sight and named only once it is whole, so that a process killed
// midway leaves nothing that looks complete.
#pragma once

#include <string>

#include "platform/core/result.h"

namespace quab {

struct HiddenFile {
    int fd = -1;
    std::string part;  // the hidden sibling's path; empty for an unnamed (O_TMPFILE) file
};

// Why a hidden file could not be named: the errno, and whether it came from closing the file
// (a delayed write error) rather than from giving it a name.
struct NamingError {
    int error = 0;
    bool closing = false;
};

// Opens a file for writing in the directory of target, under no name that looks complete: an unnamed
// O_TMPFILE file, or where the file system has none a hidden ".<name>.part" sibling, created exclusively
// without following a link. Error: the errno.
platform::Result<HiddenFile, int> open_hidden_file(const std::string& target);
// The hidden-sibling form alone: ".<name>.part", or the next free such name.
platform::Result<HiddenFile, int> open_hidden_sibling(const std::string& target);

// Gives the file the first free name from target on (counting as next_download_path does), never
// replacing or following anything at a name, and closes it. The name it got; on an error the file is gone.
platform::Result<std::string, NamingError> name_hidden_file(HiddenFile& file, std::string target);

// Closes the file and removes it, if it is open.
void discard_hidden_file(HiddenFile& file);

}  // namespace quab
