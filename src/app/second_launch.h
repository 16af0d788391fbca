// A later start of the program, handed over by the single-instance service.
#pragma once

#include <string>
#include <vector>

#include "platform/gtk/app.h"

namespace quab {

// Opens another window with multi-window, else brings the main window forward. The hand-over's
// arguments and working directory are not used.
void handle_second_launch(bool multi_window, platform::App& app, const std::vector<std::string>& args,
                          const std::string& working_directory);

}  // namespace quab
