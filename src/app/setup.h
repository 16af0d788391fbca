// The setup hook: turns the parsed configuration into the running application.
#pragma once

#include <string>

#include "src/app/config.h"
#include "platform/gtk/app.h"
#include "platform/core/framework_config.h"

namespace quab {

struct SetupInputs {
    platform::FrameworkConfig framework_config;
    QuabConfig app_config;
    std::string activation_shortcut;
    bool tray = false;
    bool fullscreen = false;
    bool multi_window = false;
    bool tray_start_hidden = false;
};

platform::Result<void> setup_app(platform::App& app, const SetupInputs& inputs);

}  // namespace quab
