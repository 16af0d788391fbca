// Additional windows ("quab-{n}") on the start URL.
#pragma once

#include "platform/gtk/app.h"

namespace quab {

// One more window on the start URL, shown and focused; failures leave no trace.
void open_additional_window(platform::App& app);

}  // namespace quab
