// Downloads the webview performs itself: placed in the download directory, finished with a toast.
#pragma once

#include "platform/gtk/app.h"
#include "platform/gtk/window_builder.h"

namespace quab {

bool handle_webview_download(platform::App& app, platform::Window& webview, platform::DownloadEvent event);

}  // namespace quab
