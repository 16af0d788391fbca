#include "src/util/hidden_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/posix_path.h"
#include "src/util/file_names.h"

namespace quab {

namespace {

constexpr int create_flags = O_WRONLY | O_CLOEXEC;
constexpr mode_t create_mode = 0666;

// Closes fd: 0, or the error close reports (a delayed write error can surface only there).
int close_reporting(int fd) {
    int closed = close(fd);
    int error = errno;
    return closed != 0 && error != EINTR ? error : 0;
}

// Gives the existing path `from` a name from target on without replacing anything: a rename that refuses
// to replace, or a hard link and an unlink where the file system has no such rename.
int move_without_replacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

// Tries target, then the names after it, until `name` gives one that was free.
template <class Name>
platform::Result<std::string, int> first_free_name(std::string target, Name name) {
    for (int tried = 0; tried < max_name_candidates; ++tried) {
        int error = name(target);
        if (error == 0) return target;
        if (error != EEXIST) return platform::Err{error};
        target = next_download_path(target);
    }
    return platform::Err{EEXIST};
}

}  // namespace

platform::Result<HiddenFile, int> open_hidden_sibling(const std::string& target) {
    namespace path = platform::posix_path;
    HiddenFile file;
    auto opened = first_free_name(path::dirname(target) + "/." + path::basename(target) + ".part", [&](const std::string& part) {
        file.fd = open(part.c_str(), create_flags | O_CREAT | O_EXCL | O_NOFOLLOW, create_mode);
        return file.fd >= 0 ? 0 : errno;
    });
    if (!opened) return platform::Err{opened.error()};
    file.part = std::move(*opened);
    return file;
}

platform::Result<HiddenFile, int> open_hidden_file(const std::string& target) {
    // Naming an unnamed file goes through /proc/self/fd; without it only the sibling can be named.
    if (access("/proc/self/fd", X_OK) == 0) {
        int fd = open(platform::posix_path::dirname(target).c_str(), create_flags | O_TMPFILE, create_mode);
        if (fd >= 0) return HiddenFile{fd, ""};
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return platform::Err{errno};
    }
    return open_hidden_sibling(target);
}

platform::Result<std::string, NamingError> name_hidden_file(HiddenFile& file, std::string target) {
    if (file.part.empty()) {
        std::string self = "/proc/self/fd/" + std::to_string(file.fd);
        // A link is never made over an existing entry, dangling links included.
        auto named = first_free_name(std::move(target), [&](const std::string& name) {
            return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        });
        if (!named) {
            discard_hidden_file(file);
            return platform::Err{NamingError{named.error(), false}};
        }
        int error = close_reporting(file.fd);
        file.fd = -1;
        if (error == 0) return std::move(*named);
        unlink(named->c_str());
        return platform::Err{NamingError{error, true}};
    }

    int error = close_reporting(file.fd);
    file.fd = -1;
    if (error != 0) {
        discard_hidden_file(file);
        return platform::Err{NamingError{error, true}};
    }
    auto named = first_free_name(std::move(target), [&](const std::string& name) { return move_without_replacing(file.part, name); });
    if (!named) {
        discard_hidden_file(file);
        return platform::Err{NamingError{named.error(), false}};
    }
    file.part.clear();
    return std::move(*named);
}

void discard_hidden_file(HiddenFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    if (!file.part.empty()) unlink(file.part.c_str());
    file.part.clear();
}

}  // namespace quab
