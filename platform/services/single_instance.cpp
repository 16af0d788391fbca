/*
 * Keeps one instance per session by way of a well-known name on the session bus. During setup,
 * serve first puts an object on the bus and then asks for the name. If it gets the name, a
 * detached thread runs the object's context and on_method_call passes later launches to the
 * handler. If another process has it, serve sends this process's arguments and directory there and
 * exits. When the bus cannot be reached or does not answer the request, the program simply carries
 * on.
 */
#include "platform/services/single_instance.h"

#include <gio/gio.h>

#include <memory>
#include <thread>

#include "platform/gtk/internal.h"

namespace platform {

namespace {

// The arguments are the later process's command line and its working directory;
// hand_over_arguments must build the same types.
constexpr const char* interface_xml =
    "<node><interface name='org.SingleInstance.DBus'>"
    "<method name='ExecuteCallback'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

// Flag and replies of the bus's RequestName call. Without queueing, a taken name is answered at
// once instead of leaving this process in line for it.
constexpr guint32 name_flag_do_not_queue = 4;
constexpr guint32 name_reply_primary_owner = 1;
constexpr guint32 name_reply_already_owner = 4;

GDBusInterfaceInfo* interface_info() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);  // parsed once, kept
    return node->interfaces[0];
}

// Belongs to the registered object, which frees it through free_server. The weak pointer lets the
// detached bus thread outlive the application without keeping it alive.
struct Server {
    std::weak_ptr<AppState> app;
    SecondLaunchHandler handler;
};

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* server = static_cast<Server*>(data);
    if (g_strcmp0(method, "ExecuteCallback") != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   "no such method");
        return;
    }
    std::vector<std::string> args;
    GVariantIter* iter = nullptr;
    const gchar* cwd = nullptr;
    // The iterator is newly allocated and must be freed, while the directory text still belongs to
    // the parameters.
    g_variant_get(parameters, "(as&s)", &iter, &cwd);
    const gchar* arg = nullptr;
    while (g_variant_iter_next(iter, "&s", &arg)) args.emplace_back(arg);
    g_variant_iter_free(iter);
    // Copied before the reply, since replying gives up the invocation that keeps the parameters
    // alive.
    std::string working_directory = cwd;
    // Answer first: the later process ends as soon as it has handed over.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // If the application is already gone, the launch has been answered and is then dropped.
    if (auto app = server->app.lock()) {
        App handle(app);
        server->handler(handle, std::move(args), std::move(working_directory));
    }
}

void free_server(gpointer data) { delete static_cast<Server*>(data); }

const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};

// Reads the command line from the kernel, as setup is not given main's arguments. If it cannot be
// read, the list is empty and the hand-over still takes place.
std::vector<std::string> own_command_line() {
    std::vector<std::string> args;
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents("/proc/self/cmdline", &contents, &length, nullptr)) return args;
    // The arguments lie one after another, each ended by a zero byte. For "app", "--x" the length
    // is 8: the first starts at 0, the second at 4, and start then reaches 8 and ends the loop. An
    // empty argument moves on by one byte and is kept.
    for (gsize start = 0; start < length;) {
        std::string arg(contents + start);
        start += arg.size() + 1;
        args.push_back(std::move(arg));
    }
    g_free(contents);
    return args;
}

GVariant* hand_over_arguments() {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& arg : own_command_line()) g_variant_builder_add(&builder, "s", arg.c_str());
    gchar* cwd = g_get_current_dir();
    // Takes over the builder's contents and copies the directory, so that can be freed at once.
    // The result is floating and is consumed by the call it is passed to.
    GVariant* parameters = g_variant_new("(ass)", &builder, cwd);
    g_free(cwd);
    return parameters;
}

// Serves the interface in a main context of its own, run by the bus thread.
void serve(App& app, SecondLaunchHandler handler) {
    const std::string& identifier = app.context().config.identifier;
    std::string name = single_instance_bus_name(identifier);
    std::string path = single_instance_object_path(identifier);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return;
    }
    // A lost session bus must not end the program.
    g_dbus_connection_set_exit_on_close(bus, FALSE);

    // The object is served before the name is owned, so a caller that sees the name finds it.
    GMainContext* context = g_main_context_new();
    // GDBus delivers an object's calls in the context that is the thread's default at
    // registration. Without this push they would arrive in the main context and not on the bus
    // thread.
    g_main_context_push_thread_default(context);
    guint registration = g_dbus_connection_register_object(bus, path.c_str(), interface_info(), &vtable,
                                                           new Server{app.internal(), std::move(handler)}, free_server,
                                                           &error);
    g_main_context_pop_thread_default(context);
    if (!registration) {
        g_clear_error(&error);
        g_main_context_unref(context);
        g_object_unref(bus);
        return;
    }

    // Ownership is decided by the bus in one step, so of two processes starting together only one
    // becomes the primary owner.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", name.c_str(), name_flag_do_not_queue),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 answer = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
    }
    g_clear_error(&error);

    // Already owning the name counts as success too, as this process is then the running instance.
    if (answer == name_reply_primary_owner || answer == name_reply_already_owner) {
        // Calls that arrived since registration wait in the context until this loop runs. The
        // thread takes over the context and never ends its loop.
        std::thread([context] {
            g_main_context_push_thread_default(context);
            GMainLoop* loop = g_main_loop_new(context, FALSE);
            g_main_loop_run(loop);
        }).detach();
        return;  // the connection stays for the life of the process
    }

    // This process will not serve, so its object goes before the hand-over; unregistering also
    // leads to the Server being freed.
    g_dbus_connection_unregister_object(bus, registration);
    g_main_context_unref(context);
    if (!reply) {
        g_object_unref(bus);
        return;  // the bus refused the name: run as an instance of its own
    }
    // Another instance runs: hand the command line over and end, whatever its answer.
    GVariant* done = g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), single_instance_interface,
                                                 "ExecuteCallback", hand_over_arguments(), nullptr,
                                                 G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (done) g_variant_unref(done);
    g_clear_error(&error);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    app.exit(0);
}

}  // namespace

std::string single_instance_bus_name(std::string_view identifier) {
    return std::string(identifier) + ".SingleInstance";
}

std::string single_instance_object_path(std::string_view identifier) {
    std::string path = "/";
    // Object paths allow only letters, digits and underscores between slashes, so "com.my-app.x"
    // becomes "/com/my_app/x".
    for (char c : identifier) path += c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
}

Service single_instance_service(SecondLaunchHandler handler) {
    Service service;
    service.name = "single-instance";
    // The handler is copied into serve, so the service keeps its own.
    service.setup = [handler = std::move(handler)](App& app) { serve(app, handler); };
    return service;
}

}  // namespace platform
