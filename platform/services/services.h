// The platform layer's services the program registers, each a name, its commands and its page script.
#pragma once

#include "platform/gtk/app.h"

namespace platform {

// The platform layer's own services, which every application has: AppBuilder::build adds them.
Service window_service();   // window operations by label: {label, value?}
Service path_service();     // POSIX path logic and the user's base directories
Service webview_service();  // the calling webview's inspector

Service oauth_service();         // sign-in loopback redirect: pages never reach it
Service http_service();          // pages never reach it: no grant names it
Service shell_service();         // open: addresses of its scope, through the default handler
Service notification_service();  // notify and the permission queries; the rest are refused
Service opener_service(bool link_click_script);

}  // namespace platform
