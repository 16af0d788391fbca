// The notification service: desktop notifications, which need no permission on Linux.
#include "platform/notifications.h"
#include "platform/service_args.h"
#include "platform/services.h"

namespace platform {

namespace {

// Answers the call exactly once: each failure rejects and returns before the resolve at the end.
void notify(App& app, Invocation& call) {
    auto options = text_record_arg(call.args(), "notify", "options", "NotificationOptions",
                                   {{"title", true}, {"body", false}, {"icon", false}});
    if (!options) return call.reject(options.error());
    // The indexes follow the order of the field list above: 0 is the title, 1 the body, 2 the
    // icon. Reordering that list means changing them too.
    auto shown = show_notification({app.context().config.product_name, (*options)[0], (*options)[1], (*options)[2]});
    if (!shown) return call.reject("Failed to show notification: " + shown.error());
    call.resolve(nullptr);
}

// Returns true for every command, unknown ones included, since those have been answered with a
// rejection.
bool run(App& app, std::string_view command, Invocation& call) {
    if (command == "notify") notify(app, call);
    else if (command == "is_permission_granted") call.resolve(true);
    else if (command == "request_permission" || command == "permission_state") call.resolve("granted");
    else call.reject(std::string(command) + " is not supported on this platform");
    return true;
}

}  // namespace

Service notification_service() {
    Service service;
    service.name = "notification";
    service.command = run;
    return service;
}

}  // namespace platform
