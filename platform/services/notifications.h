// Desktop notifications: org.freedesktop.Notifications on the session bus.
#pragma once

#include <string>

#include "platform/core/context.h"
#include "platform/core/result.h"

namespace platform {

struct Notification {
    std::string app_name;
    std::string title;  // summary
    std::string body;
    std::string icon;   // app icon: a name or an address
    std::string desktop_entry;  // the sender's desktop entry, without ".desktop"
};

// A notification sent in the application's name.
Notification app_notification(const AppContext& context, std::string title, std::string body, std::string icon);

// Hands the notification to the desktop's notification service without waiting for it;
// fails only when it cannot be handed over (no session bus).
Result<void> show_notification(const Notification& notification);

}  // namespace platform
