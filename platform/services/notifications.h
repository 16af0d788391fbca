// Desktop notifications: org.freedesktop.Notifications on the session bus.
#pragma once

#include <optional>
#include <string>

#include "platform/core/context.h"
#include "platform/core/result.h"
#include "platform/policy/call_args.h"

namespace platform {

struct Notification {
    std::string app_name;
    std::string title;  // summary
    std::string body;
    std::string icon;           // app icon: a name or an address
    std::string desktop_entry;  // the sender's desktop entry, without ".desktop"
};

// A notification sent in the application's name.
Notification app_notification(const AppContext& context, std::string title, std::string body, std::string icon);

// Hands the notification to the desktop's notification service without waiting for it;
// fails only when it cannot be handed over (no session bus).
Result<void> show_notification(const Notification& notification);

// The `options` argument of the notification service's `notify`, read from an object only.
struct NotificationOptions {
    std::string title;
    std::optional<std::string> body;
    std::optional<std::string> icon;
};

template <>
Result<NotificationOptions> read_arg(const nlohmann::json&, std::string_view, std::string_view);

}  // namespace platform
