// A new file that is written out of sight and named only once it is whole, so that a process killed
// midway leaves nothing that looks complete, and nothing at a name is ever replaced or written through.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/files/free_name.h"

namespace platform {

struct FileSink {
    int fd = -1;
    std::string part;  // the hidden sibling's path; empty for an unnamed (O_TMPFILE) file
    NextName next;     // the naming rule for taken names
};

// Why a sink could not be closed: the errno, and whether it came from closing the file (a delayed
// write error) rather than from giving it a name.
struct SinkError {
    int error = 0;
    bool closing = false;
};

// Creates a file for writing in the directory of target, under no name that looks complete: an
// unnamed O_TMPFILE file, or where the file system has none a hidden ".<name>.part" sibling, created
// exclusively without following a link (the next free such name by next). Error: the errno.
Result<FileSink, int> open_file_sink(const std::string& target, NextName next);
// The hidden-sibling form alone.
Result<FileSink, int> open_sibling_sink(const std::string& target, NextName next);

// Writes all of bytes: an interrupted write is retried, a write that takes nothing is EIO. Error: the errno.
Result<void, int> write_to_sink(FileSink& sink, std::string_view bytes);

// Gives the file the first free name from target on, never replacing or following anything at a name,
// and closes it, with the error that closing reports. The name it got; on an error the file is gone.
Result<std::string, SinkError> close_file_sink(FileSink& sink, std::string target);

// Closes the file and removes it, if it is open; twice is harmless.
void discard_file_sink(FileSink& sink);

}  // namespace platform
