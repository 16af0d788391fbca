// download_file: fetches a URL the page names into the download directory, with status toasts.
#pragma once

#include "platform/gtk/app.h"

namespace quab {

// The task body; settles the call when the download ends.
void download_file(platform::Invocation call);

}  // namespace quab
