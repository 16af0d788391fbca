// Plain POSIX path logic on texts (no file system access), and the user's base directories.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace platform::posix_path {

// The last component, trailing slashes ignored; ext is cut off when the name ends with it and is longer.
std::string basename(std::string_view path, std::string_view ext = {});
// Everything before the last component: "." when there is none, "/" at the root.
std::string dirname(std::string_view path);
// From the last dot of the last component, "" when it has none past its leading dots.
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);
// Collapses "//", "." and ".."; keeps a trailing slash; "" becomes ".".
std::string normalize(std::string_view path);
// The non-empty parts joined with "/" and normalized; "." when none is left.
std::string join(const std::vector<std::string>& parts);
// Right to left until a part is absolute, then against cwd; normalized, without a trailing slash.
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);

// What a base directory is resolved from: the environment and the user-dirs.dirs text.
struct BaseDirectoryInputs {
    std::function<std::optional<std::string>(std::string_view)> env;
    std::string home;
    std::string user_dirs;  // contents of $XDG_CONFIG_HOME/user-dirs.dirs, may be empty
    std::string identifier;  // the application's identifier, for the app_* directories
};

// A directory by name: "home", "config", "data", "local_data", "cache", "state", "runtime", "temp",
// "executable", "font", the user directories "desktop", "document", "download", "audio", "picture",
// "public", "template", "video", and "app_config", "app_data", "app_local_data", "app_cache", "app_log".
Result<std::string> base_directory(std::string_view name, const BaseDirectoryInputs& inputs);

}  // namespace platform::posix_path
