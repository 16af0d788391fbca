/*
 * Sends desktop notifications as D-Bus calls on a session bus connection that is opened once and
 * shared. Callers fill a Notification, directly or through app_notification, and show_notification
 * queues the call without waiting for the outcome.
 */
#include "platform/services/notifications.h"

#include "platform/gtk/internal.h"

#include <gio/gio.h>

#include <mutex>

namespace platform {

// The first call connects and may block; later calls return the same connection or the same
// failure, so a failed attempt is not repeated.
GDBusConnection* session_bus(std::string& error_text) {
    static GDBusConnection* bus = nullptr;
    static std::string failure;
    static std::once_flag once;
    std::call_once(once, [] {
        GError* error = nullptr;
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (error) {
            failure = error->message;
            g_error_free(error);
        }
    });
    error_text = failure;
    return bus;
}

Notification app_notification(const AppContext& context, std::string title, std::string body, std::string icon) {
    return {context.config.product_name, std::move(title), std::move(body), std::move(icon),
            desktop_entry_name(context.config)};
}

Result<void> show_notification(const Notification& n) {
    std::string error;
    GDBusConnection* bus = session_bus(error);
    if (!bus) return fail(error.empty() ? "no session bus" : error);
    // Stays empty, so no buttons are offered; g_variant_new consumes both builders.
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (!n.desktop_entry.empty())
        g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(n.desktop_entry.c_str()));
    // The 0u asks for a new notification, not a replacement, and the -1 before the reply type
    // leaves the display time to the server. Without a callback, a failed call goes unreported.
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify",
                           g_variant_new("(susssasa{sv}i)", n.app_name.c_str(), 0u, n.icon.c_str(), n.title.c_str(),
                                         n.body.c_str(), &actions, &hints, -1),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    return {};
}

}  // namespace platform
