#include "platform/files/file_sink.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/posix_path.h"

namespace platform {

namespace {

constexpr int create_flags = O_WRONLY | O_CLOEXEC;
constexpr mode_t create_mode = 0666;

// Closes fd: 0, or the error close reports (a delayed write error can surface only there).
int close_reporting(int fd) {
    int closed = close(fd);
    int error = errno;
    return closed != 0 && error != EINTR ? error : 0;
}

// Gives the existing path `from` the name `to` without replacing anything: a rename that refuses
// to replace, or a hard link and an unlink where the file system has no such rename.
int move_without_replacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

}  // namespace

Result<FileSink, int> open_sibling_sink(const std::string& target, NextName next) {
    FileSink sink;
    std::string part = posix_path::dirname(target) + "/." + posix_path::basename(target) + ".part";
    auto opened = claim_free_name(std::move(part), next, [&](const std::string& name) {
        sink.fd = open(name.c_str(), create_flags | O_CREAT | O_EXCL | O_NOFOLLOW, create_mode);
        return sink.fd >= 0 ? 0 : errno;
    });
    if (!opened) return Err{opened.error()};
    sink.part = std::move(*opened);
    sink.next = std::move(next);
    return sink;
}

Result<FileSink, int> open_file_sink(const std::string& target, NextName next) {
    // Naming an unnamed file goes through /proc/self/fd; without it only the sibling can be named.
    if (access("/proc/self/fd", X_OK) == 0) {
        int fd = open(posix_path::dirname(target).c_str(), create_flags | O_TMPFILE, create_mode);
        if (fd >= 0) return FileSink{fd, "", std::move(next)};
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Err{errno};
    }
    return open_sibling_sink(target, std::move(next));
}

Result<void, int> write_to_sink(FileSink& sink, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(sink.fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return Err{errno};
        if (written == 0) return Err{EIO};
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<std::string, SinkError> close_file_sink(FileSink& sink, std::string target) {
    if (sink.part.empty()) {
        std::string self = "/proc/self/fd/" + std::to_string(sink.fd);
        // A link is never made over an existing entry, dangling links included.
        auto named = claim_free_name(std::move(target), sink.next, [&](const std::string& name) {
            return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        });
        if (!named) {
            discard_file_sink(sink);
            return Err{SinkError{named.error(), false}};
        }
        int error = close_reporting(sink.fd);
        sink.fd = -1;
        if (error == 0) return std::move(*named);
        unlink(named->c_str());
        return Err{SinkError{error, true}};
    }

    int error = close_reporting(sink.fd);
    sink.fd = -1;
    if (error != 0) {
        discard_file_sink(sink);
        return Err{SinkError{error, true}};
    }
    auto named = claim_free_name(std::move(target), sink.next,
                                 [&](const std::string& name) { return move_without_replacing(sink.part, name); });
    if (!named) {
        discard_file_sink(sink);
        return Err{SinkError{named.error(), false}};
    }
    sink.part.clear();
    return std::move(*named);
}

void discard_file_sink(FileSink& sink) {
    if (sink.fd >= 0) close(sink.fd);
    sink.fd = -1;
    if (!sink.part.empty()) unlink(sink.part.c_str());
    sink.part.clear();
}

}  // namespace platform
