// The user's directories, after the XDG Base Directory and user-dirs rules.
#pragma once

#include <string>

#include "platform/core/result.h"

namespace platform {

// $XDG_CONFIG_HOME when absolute, else ~/.config.
Result<std::string> config_dir();
// $XDG_CACHE_HOME when absolute, else ~/.cache.
Result<std::string> cache_dir();
// XDG_DOWNLOAD_DIR of user-dirs.dirs; an error when the user has none.
Result<std::string> download_dir();
// The home directory: $HOME, else the password database.
Result<std::string> home_dir();

}  // namespace platform
