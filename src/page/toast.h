// The toast bridge: a one-line message shown in a window's page.
#pragma once

#include <string_view>

#include "platform/gtk/window.h"

namespace quab {

// Asks the window's page to show message; never fails towards the caller. Any thread.
void show_toast(platform::Window& window, std::string_view message);

// The script that shows message: the message travels as a JSON string, so no text can end it early.
std::string toast_script(std::string_view message);

}  // namespace quab
