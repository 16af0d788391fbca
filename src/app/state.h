// MultiWindowState: the shell's managed state.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/app/config.h"
#include "platform/core/framework_config.h"

namespace quab {

// Holds its own copies of both configurations for windows opened later. The atomic counter makes
// the struct neither copyable nor movable, so it must stay in place.
struct MultiWindowState {
    platform::FrameworkConfig framework_config;
    QuabConfig app_config;
    std::atomic<std::uint32_t> window_counter{0};

    MultiWindowState(platform::FrameworkConfig framework, QuabConfig app)
        : framework_config(std::move(framework)), app_config(std::move(app)) {}
};

}  // namespace quab
