/*
 * Searches for a name by trying candidates in order, with one loop behind both kinds of search.
 * claim_free_name hands each name to a callback that can create the file in the same step, while
 * first_free_name only looks, so the name it returns is not reserved.
 */
#include "platform/files/free_name.h"

#include <sys/stat.h>

#include <cerrno>

namespace platform {

bool name_taken(const std::string& path, LinkPolicy links) {
    struct stat entry {};
    int read = links == LinkPolicy::Followed ? stat(path.c_str(), &entry) : lstat(path.c_str(), &entry);
    return read == 0;
}

Result<std::string, int> claim_free_name(std::string path, const NextName& next,
                                         const std::function<int(const std::string& name)>& claim) {
    for (int tried = 1;; ++tried) {
        int error = claim(path);
        if (error == 0) return path;
        if (error != EEXIST) return Err{error};
        // Tested before next is called, so at most max_name_candidates names are tried.
        if (tried == max_name_candidates) return Err{EEXIST};
        path = next(path);
    }
}

std::string first_free_name(std::string path, const NextName& next,
                            const std::function<bool(const std::string& name)>& taken) {
    // The error carries only an errno, so the last name tried is kept here.
    std::string last;
    auto free = claim_free_name(std::move(path), next, [&](const std::string& name) {
        last = name;
        return taken(name) ? EEXIST : 0;
    });
    return free ? *free : last;
}

std::string first_free_name(std::string path, const NextName& next, LinkPolicy links) {
    return first_free_name(std::move(path), next, [links](const std::string& name) { return name_taken(name, links); });
}

}  // namespace platform
