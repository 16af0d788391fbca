// The shell service: opens an address of its scope with the desktop's default handler.
#include <gtk/gtk.h>

#include <memory>

#include "platform/policy/call_args.h"
#include "platform/policy/shell_scope.h"
#include "platform/services/services.h"

#include "platform_page_texts.h"

namespace platform {

namespace {

struct PendingOpen {
    Invocation call;
    std::string address;
};

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingOpen> pending(static_cast<PendingOpen*>(data));
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &error)) {
        pending->call.resolve(nullptr);
        return;
    }
    std::string text = error ? error->message : "no handler";
    if (error) g_error_free(error);
    pending->call.reject("Failed to open " + pending->address + ": " + text);
}

// GIO hands the address to the handler as one argument; no shell ever reads it.
void open(Invocation& call) {
    auto path = read_arg<std::string>(call.args(), "open", "path");
    if (!path) return call.reject(path.error());
    auto with = read_arg<std::optional<std::string>>(call.args(), "open", "with");
    if (!with) return call.reject(with.error());
    if (*with) return call.reject("Opening with a named program is not supported on this platform");
    if (auto allowed = check_shell_open(*path); !allowed) return call.reject(allowed.error());
    GdkDisplay* display = gdk_display_get_default();
    GAppLaunchContext* context = display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr;
    std::string address = *path;
    auto* pending = new PendingOpen{std::move(call), address};
    g_app_info_launch_default_for_uri_async(address.c_str(), context, nullptr, on_launched, pending);
    if (context) g_object_unref(context);
}

}  // namespace

Service shell_service() {
    Service service;
    service.name = "shell";
    service.command = [](App&, std::string_view command, Invocation& call) {
        if (command != "open") return false;
        open(call);
        return true;
    };
    // Opens "_blank" web, mail and phone links with the default handler.
    service.page_script = std::string(quab::embedded::src_page_service_links_shell_links_js());
    return service;
}

}  // namespace platform
