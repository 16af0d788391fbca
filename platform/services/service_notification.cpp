// The notification service: desktop notifications, which need no permission on Linux.
#include "platform/services/notifications.h"
#include "platform/services/service_table.h"
#include "platform/services/services.h"

namespace platform {

namespace {

using Json = nlohmann::json;

// Reads the `options` record, shows it as a desktop notification and resolves with null. A record
// that cannot be read is rejected with the reader's own text, while a failed display gets a prefix
// that tells the two apart.
Result<Json> notify(App& app, const Json& args, std::string_view command) {
    auto options = read_arg<NotificationOptions>(args, command, "options");
    if (!options) return Err{options.error()};
    // A missing body or icon becomes an empty text.
    auto shown = show_notification(
        app_notification(app.context(), options->title, options->body.value_or(""), options->icon.value_or("")));
    if (!shown) return fail("Failed to show notification: " + shown.error());
    return Json(nullptr);
}

// Answers both the request and the query of the permission, so no prompt is ever shown.
Result<Json> granted(App&, const Json&, std::string_view) { return Json("granted"); }

ServiceCommands notification_commands() {
    return {
        {"notify", notify},
        {"is_permission_granted", [](App&, const Json&, std::string_view) -> Result<Json> { return Json(true); }},
        {"request_permission", granted},
        {"permission_state", granted},
    };
}

}  // namespace

// Tells read_arg how to build the options that notify asks for: each entry ties a JSON name to the
// member it fills.
template <>
Result<NotificationOptions> read_arg(const Json& args, std::string_view command, std::string_view key) {
    static constexpr TextField<NotificationOptions> fields[] = {
        {"title", &NotificationOptions::title},
        {"body", &NotificationOptions::body},
        {"icon", &NotificationOptions::icon},
    };
    static constexpr TextRecord<NotificationOptions> record = {"NotificationOptions", fields, false};
    return read_record_arg(args, command, key, record);
}

Service notification_service() {
    Service service;
    service.name = "notification";
    // Commands it lacks are answered as unsupported here rather than left unknown.
    service.command = [commands = notification_commands()](App& app, std::string_view command, Invocation& call) {
        // False means that the table had no such command and the call is still open, so it is
        // rejected here.
        if (!run_service_command(commands, app, command, call))
            call.reject(std::string(command) + " is not supported on this platform");
        // The call is settled on both paths, so the command counts as handled.
        return true;
    };
    return service;
}

}  // namespace platform
