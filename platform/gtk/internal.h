// Shared by the platform's own sources only: the GTK and WebKit side of apps and windows.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/gtk/app.h"
#include "platform/gtk/window.h"
#include "platform/gtk/window_builder.h"

namespace platform {

struct WebviewRef {
    WebKitWebView* view = nullptr;  // holds a reference
    explicit WebviewRef(WebKitWebView* v) : view(v) { g_object_ref(view); }
    ~WebviewRef() { g_object_unref(view); }
    WebviewRef(const WebviewRef&) = delete;
    WebviewRef& operator=(const WebviewRef&) = delete;
};

struct WindowImpl {
    std::string label;
    std::weak_ptr<AppState> app;
    GtkWindow* window = nullptr;
    WebKitWebView* webview = nullptr;
    std::string bridge_token;  // known only to the top frame's page API script
    Theme theme = Theme::Light;
    DownloadHandler on_download;
    NavigationHandler on_navigation;
    NewWindowHandler on_new_window;
};

struct TrayImpl;

struct AppState {
    AppContext context;
    std::vector<Service> services;
    CommandHandler command_handler;
    SetupHook setup;
    std::vector<WindowEventHook> window_hooks;

    mutable std::mutex mutex;  // guards what other threads can reach: windows, managed, services, trays
    std::vector<std::shared_ptr<WindowImpl>> windows;
    std::map<std::type_index, std::shared_ptr<void>> managed;
    std::map<std::string, std::shared_ptr<TrayImpl>> trays;
    std::uint32_t tray_counter = 0;

    std::map<std::string, WebKitWebContext*> web_contexts;  // main thread only
    bool setup_done = false;
};

// The session bus connection, made once; none (with the reason) when there is no session bus.
GDBusConnection* session_bus(std::string& error_text);

inline GdkWindowState gdk_state(const WindowImpl& w) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

// The window object behind a handle, or the error every operation on a closed window gives.
Result<std::shared_ptr<WindowImpl>> live(const std::weak_ptr<WindowImpl>& impl);

// Registers a built window with its app; main thread.
void register_window(const std::shared_ptr<AppState>& app, const std::shared_ptr<WindowImpl>& window);

// The window whose webview this is; main thread.
std::shared_ptr<WindowImpl> window_of(const std::shared_ptr<AppState>& app, WebKitWebView* view);

// Page bridge: wires the script message handler of a new webview; main thread.
void attach_bridge(const std::shared_ptr<AppState>& app, const std::shared_ptr<WindowImpl>& window,
                   WebKitUserContentManager* content);
// Every script that a top-frame document of this webview runs at its start, in this order: the page
// API (the core bound to the webview's token and label, then one part per service) and the services'
// own page scripts in service order, joined into one script; then the program's scripts, each a
// script of its own, in the order it gave them.
std::vector<std::string> document_start_scripts(const AppState& app, const WindowImpl& window,
                                                const std::vector<std::string>& program_scripts);

// App-local content: the custom scheme served from the asset table.
inline constexpr const char* app_scheme = "quab";
std::string app_location_url(const std::string& path);
void register_app_scheme(const std::shared_ptr<AppState>& app, WebKitWebContext* context);

// The tray the context declares, made when the application is built; main thread.
std::shared_ptr<TrayImpl> declared_tray(const std::shared_ptr<AppState>& app, const TrayConfig& config,
                                        std::optional<RawImage> icon);
// Drops a tray handle; the last one is let go of on the main thread, where GTK lives.
void release_tray(std::shared_ptr<TrayImpl> tray);

// Downloads the webview performs itself; wired once per web context.
void attach_downloads(const std::shared_ptr<AppState>& app, WebKitWebContext* context);

}  // namespace platform
