// The framework services the program registers, each a name, its commands and its page script.
#pragma once

#include "platform/app.h"

namespace platform {

Service oauth_service();         // sign-in loopback redirect: pages never reach it
Service http_service();          // pages never reach it: no grant names it
Service shell_service();
Service notification_service();
Service opener_service(bool link_click_script);

}  // namespace platform
