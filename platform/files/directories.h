// The user's directories, after the XDG Base Directory and user-dirs rules: the ones the platform
// layer uses itself, and the named ones of the path service.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform {

// The home directory: $HOME, else the password database.
Result<std::string> home_dir();
// $XDG_CONFIG_HOME when absolute, else ~/.config.
Result<std::string> config_dir();
// $XDG_CACHE_HOME when absolute, else ~/.cache.
Result<std::string> cache_dir();
// XDG_DOWNLOAD_DIR of user-dirs.dirs; an error when the user has none.
Result<std::string> download_dir();
// The working directory; nothing when it cannot be read.
std::optional<std::string> working_dir();

// XDG_<key>_DIR of a user-dirs.dirs text: "$HOME", "$HOME/…" or an absolute path in double quotes,
// backslashes dropped, without trailing slashes; the last such line wins.
std::optional<std::string> user_dir_entry(std::string_view user_dirs, std::string_view key, std::string_view home);

// What a named directory is resolved from: the environment and the user-dirs.dirs text.
struct BaseDirectoryInputs {
    std::function<std::optional<std::string>(std::string_view)> env;
    std::string home;
    std::string user_dirs;   // contents of $XDG_CONFIG_HOME/user-dirs.dirs, may be empty
    std::string identifier;  // the application's identifier, for the app_* directories
};

// The inputs of this process: its environment, home directory ("/" when unknown) and user-dirs.dirs.
BaseDirectoryInputs process_directory_inputs(std::string identifier);

// A directory by name: "home", "config", "data", "local_data", "cache", "state", "runtime", "temp",
// "executable", "font", the user directories "desktop", "document", "download", "audio", "picture",
// "public", "template", "video", and "app_config", "app_data", "app_local_data", "app_cache", "app_log".
Result<std::string> base_directory(std::string_view name, const BaseDirectoryInputs& inputs);

// mkdir -p for path; an entry already at path, a dangling link included, is used as it is.
// Error: the errno.
Result<void, int> ensure_directory(const std::string& path);

}  // namespace platform
