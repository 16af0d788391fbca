// The program's own page commands, by name.
#pragma once

#include "platform/gtk/app.h"

namespace quab {

// Runs one of the eight commands and returns true; false for any other name.
bool dispatch_page_command(platform::Invocation& call);

}  // namespace quab
