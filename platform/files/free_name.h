// The first free name for a new file: the name asked for, then the names a naming rule gives after it.
#pragma once

#include <functional>
#include <string>

#include "platform/core/result.h"

namespace platform {

// How many names a search tries at most, so that no name keeps it going for ever.
inline constexpr int max_name_candidates = 10000;

// The name to try after a taken one.
using NextName = std::function<std::string(const std::string& taken)>;

// Whether an existing symbolic link holds its name.
enum class LinkPolicy {
    Followed,  // a link counts as what it points at: a dangling link is free
    Taken,     // every entry holds its name, a dangling link included
};

// Whether something at path holds the name under the policy; an entry whose status cannot be read is free.
bool name_taken(const std::string& path, LinkPolicy links);

// Tries path, then the names after it, until claim gives 0 (the name is had) or an errno other than
// EEXIST. The name had; error: that errno, or EEXIST when every name tried was taken.
Result<std::string, int> claim_free_name(std::string path, const NextName& next,
                                         const std::function<int(const std::string& name)>& claim);

// The first name that is not taken; when none of the names tried is free, the last of them (an
// exclusive creation then refuses it).
std::string first_free_name(std::string path, const NextName& next,
                            const std::function<bool(const std::string& name)>& taken);
std::string first_free_name(std::string path, const NextName& next, LinkPolicy links);

}  // namespace platform
