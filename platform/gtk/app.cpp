/*
 * Collects services and hooks in a builder, turns them into one shared AppState and runs the GTK
 * main loop on it. App handles hold that state strongly, window signal handlers only weakly, and
 * the App methods lock its mutex around the window list, managed values and trays. build() comes
 * first, then run(), whose idle callback calls setup() once the loop turns. Window events go to
 * the program's hooks before the services hear of a close, and a signal or the last window's
 * destruction ends the process through exit().
 */
#include "platform/gtk/app.h"

#include <cstdio>
#include <csignal>
#include <cstdlib>

#include <glib-unix.h>

#include "platform/gtk/icon_sizes.h"
#include "platform/gtk/internal.h"
#include "platform/async/main_thread.h"
#include "platform/services/services.h"

namespace platform {

// --- builder -----------------------------------------------------------------------------

namespace {

std::string variable_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(name) + "='" + value + "'" : std::string(name) + " unset";
}

// What GDK had to go on, so that the user can tell what to fix: the back-end choice, the X
// display, and the Wayland socket that libwayland connects to (wayland-0 by default).
std::string no_display_text() {
    std::string text = "no display could be opened (" + variable_text("GDK_BACKEND") + ", " + variable_text("DISPLAY") +
                       ", ";
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string name = wayland && *wayland ? wayland : "wayland-0";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // name is never empty here, so front() has a character to read. An absolute name is the socket
    // path itself, any other lies below the runtime directory: /run/user/1000 with WAYLAND_DISPLAY
    // unset gives /run/user/1000/wayland-0.
    if (name.front() != '/' && !(runtime && *runtime)) return text + "no Wayland socket: XDG_RUNTIME_DIR unset)";
    std::string socket = name.front() == '/' ? name : std::string(runtime) + "/" + name;
    bool present = g_file_test(socket.c_str(), G_FILE_TEST_EXISTS);
    return text + "Wayland socket " + socket + (present ? " present" : " missing") + ")";
}

}  // namespace

AppBuilder& AppBuilder::service(Service service) {
    services_.push_back(std::move(service));
    return *this;
}

// There is one handler, so a later call replaces the earlier one, while services and window hooks
// add up and run in the order they were added.
AppBuilder& AppBuilder::command_handler(CommandHandler handler) {
    command_handler_ = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventHook hook) {
    window_hooks_.push_back(std::move(hook));
    return *this;
}

namespace {

// Window icons as the window manager shows them, each scaled from the next larger one. Every size
// goes to the X server with each window that is shown, so the full-size image, a megabyte of
// property there, would hold up the first window's mapping by tens of milliseconds.
constexpr int window_icon_sizes[] = {128, 64, 48, 32, 16};

void set_default_window_icons(const RawImage& icon) {
    // The pixbuf borrows the RGBA bytes instead of copying them, in rows of width * 4 bytes (2048
    // for a width of 512), so the pixels must stay in place while source is in use.
    GdkPixbuf* source = gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                 icon.width * 4, nullptr, nullptr);
    GList* list = nullptr;
    for (GdkPixbuf* sized : icon_sizes(source, window_icon_sizes)) list = g_list_append(list, sized);
    gtk_window_set_default_icon_list(list);
    g_list_free_full(list, g_object_unref);
    g_object_unref(source);
}

}  // namespace

// Moves the services and hooks out of the builder, so a builder is good for one build. GTK has to
// be up before trays and icons are made, and the state has to be filled before the services'
// setup, which already gets a working App.
Result<App> AppBuilder::build(AppContext context) {
    claim_main_thread();
    // The desktop knows the program by its desktop entry, named after the program: WM_CLASS (both
    // parts) and the Wayland app id follow this name, not whatever argv[0] says.
    const std::string& name = desktop_entry_name(context.config);
    g_set_prgname(name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return fail(no_display_text());
    // GTK's initialisation derives a class of its own from the program name, with a capital first
    // letter, so the exact name is set after it.
    gdk_set_program_class(name.c_str());
    auto state = std::make_shared<AppState>();
    state->context = std::move(context);
    state->services = {window_service(), path_service(), webview_service()};
    for (auto& service : services_) state->services.push_back(std::move(service));
    state->command_handler = std::move(command_handler_);
    state->setup = std::move(setup_);
    state->window_hooks = std::move(window_hooks_);
    if (const auto& tray = state->context.config.tray)
        state->trays.emplace(tray->id, declared_tray(state, *tray, state->context.tray_icon));
    if (auto icon = state->context.default_window_icon) set_default_window_icons(*icon);
    App app(state);
    for (auto& service : state->services)
        if (service.setup) service.setup(app);
    return app;
}

// --- app ---------------------------------------------------------------------------------

namespace {

struct RunData {
    App app;
    RunCallback callback;
};

// Runs once, as G_SOURCE_REMOVE drops the idle source. A failed setup hook ends the process with
// status 101 before the callback hears of Ready.
gboolean on_loop_ready(gpointer data) {
    auto* run = static_cast<RunData*>(data);
    if (auto result = run->app.setup(); !result) {
        std::fprintf(stderr, "Failed to setup app: %s\n", result.error().c_str());
        std::fflush(stderr);
        std::_Exit(101);
    }
    if (run->callback) run->callback(run->app, RunEvent{RunEventKind::Ready});
    return G_SOURCE_REMOVE;
}

// kill, Ctrl+C and the end of the session end the program as closing its windows does: what the
// services keep of each window (its saved state) is kept first, and the exit status is 0.
gboolean on_ending_signal(gpointer data) {
    // GLib calls this from the main loop, not from inside the signal handler, so taking locks and
    // calling services is allowed here.
    App& app = static_cast<RunData*>(data)->app;
    for (auto& window : app.windows())
        for (auto& service : app.internal()->services)
            if (service.on_window_closing) service.on_window_closing(app, window);
    app.exit(0);
    return G_SOURCE_REMOVE;
}

}  // namespace

void App::run(RunCallback callback) {
    auto* data = new RunData{*this, std::move(callback)};  // lives for the loop, which never ends
    g_idle_add(on_loop_ready, data);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_ending_signal, data);
    gtk_main();
    std::exit(0);
}

Result<void> App::setup() {
    if (state_->setup_done) return {};
    // Set before the hook runs, so a nested or second call does nothing and reports success.
    // on_destroy reads it too: until it is set, closing the last window does not end the program.
    state_->setup_done = true;
    if (state_->setup) return state_->setup(*this);
    return {};
}

void App::exit(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Replies still queued on the bus, such as the one to the menu click that quits, go out first.
    std::string no_bus;
    if (GDBusConnection* bus = session_bus(no_bus)) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    // No static destructors: worker and web-process threads may still be running.
    std::_Exit(status);
}

std::optional<Window> App::get_window(std::string_view label) const {
    std::lock_guard lock(state_->mutex);
    for (const auto& window : state_->windows)
        if (window->label == label) return Window(window->label, window);
    return std::nullopt;
}

std::vector<Window> App::windows() const {
    // The handles are copied under the lock, so a caller can walk the result and call back into
    // App without holding the mutex.
    std::lock_guard lock(state_->mutex);
    std::vector<Window> out;
    for (const auto& window : state_->windows) out.emplace_back(window->label, window);
    return out;
}

bool App::manage_any(std::type_index type, std::shared_ptr<void> value) {
    std::lock_guard lock(state_->mutex);
    // An existing entry stays as it is and the new value is dropped. The shared_ptr<void> still
    // destroys its value as the real type, because make_shared<T> created it.
    return state_->managed.emplace(type, std::move(value)).second;
}

void* App::state_any(std::type_index type) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->managed.find(type);
    return it == state_->managed.end() ? nullptr : it->second.get();
}

Result<void> App::add_service(Service service) {
    auto setup = service.setup;  // the service itself moves into the list
    {
        // The name check and the insertion share one lock, so two callers cannot both add the same
        // name. Setup runs after it is released, since it may call App methods that take the same
        // mutex.
        std::lock_guard lock(state_->mutex);
        for (const auto& existing : state_->services)
            if (existing.name == service.name) return fail("service " + service.name + " is already added");
        state_->services.push_back(std::move(service));
    }
    if (setup) setup(*this);
    return {};
}

const AppContext& App::context() const { return state_->context; }

std::optional<RawImage> App::default_window_icon() const { return state_->context.default_window_icon; }

bool App::remove_tray(std::string_view id) {
    std::shared_ptr<TrayImpl> removed;
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->trays.find(std::string(id));
        if (it == state_->trays.end()) return false;
        removed = std::move(it->second);
        state_->trays.erase(it);
    }
    release_tray(std::move(removed));
    return true;
}

// --- invocation --------------------------------------------------------------------------

Invocation::Invocation(App app, Window window, std::string command, nlohmann::json args,
                       std::shared_ptr<Responder> responder)
    : app_(std::move(app)), window_(std::move(window)), command_(std::move(command)), args_(std::move(args)),
      responder_(std::move(responder)) {}

// A call left unanswered, such as one with an unknown command, is rejected here. Moving an
// Invocation leaves its responder null, so the moved-from object settles nothing.
Invocation::~Invocation() {
    if (responder_) responder_->settle(false, "Command " + command_ + " not found");
}

void Invocation::resolve(nlohmann::json value) {
    // The exchange clears responder_ before settling, so a later resolve, reject or destructor
    // does nothing and answered() turns true.
    if (auto responder = std::exchange(responder_, nullptr)) responder->settle(true, std::move(value));
}

void Invocation::reject(nlohmann::json value) {
    if (auto responder = std::exchange(responder_, nullptr)) responder->settle(false, std::move(value));
}

// --- windows -----------------------------------------------------------------------------

Result<std::shared_ptr<WindowImpl>> live(const std::weak_ptr<WindowImpl>& impl) {
    // A handle can outlast its widget: on_destroy clears the pointer while Window copies may keep
    // the WindowImpl alive, so both are checked.
    if (auto window = impl.lock(); window && window->window) return window;
    return fail("window not found");
}

namespace {

// The pointers are weak so that a signal connection keeps neither the application nor the window
// alive; the handlers do nothing once either is gone.
struct WindowSignals {
    std::weak_ptr<AppState> app;
    std::weak_ptr<WindowImpl> window;
};

void emit(AppState& app, Window& window, WindowEvent& event) {
    for (auto& hook : app.window_hooks) hook(window, event);
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* signals = static_cast<WindowSignals*>(data);
    auto app = signals->app.lock();
    auto impl = signals->window.lock();
    if (!app || !impl) return FALSE;
    Window window(impl->label, impl);
    WindowEvent event{WindowEventKind::CloseRequested};
    emit(*app, window, event);
    // TRUE stops GTK from destroying the window. The services are told only when no hook has
    // prevented the close, while the widget still exists.
    if (event.close_prevented) return TRUE;
    App handle(app);
    for (auto& service : app->services)
        if (service.on_window_closing) service.on_window_closing(handle, window);
    return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* signals = static_cast<WindowSignals*>(data);
    auto app = signals->app.lock();
    auto impl = signals->window.lock();
    if (!app || !impl) return;
    bool last;
    {
        std::lock_guard lock(app->mutex);
        // impl keeps the object alive past its removal from the list. The lock ends before the
        // hooks, which may call App methods that take it.
        std::erase(app->windows, impl);
        last = app->windows.empty();
    }
    // Cleared before the hooks run, because the widgets are going away; from here on live() fails
    // for this window.
    impl->window = nullptr;
    impl->webview = nullptr;
    Window window(impl->label, impl);
    WindowEvent event{WindowEventKind::Destroyed};
    emit(*app, window, event);
    // Closing the last window ends the program.
    if (last && app->setup_done) App(app).exit(0);
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* signals = static_cast<WindowSignals*>(data);
    auto app = signals->app.lock();
    auto impl = signals->window.lock();
    if (app && impl) {
        Window window(impl->label, impl);
        WindowEvent event{WindowEventKind::Focused};
        emit(*app, window, event);
    }
    return FALSE;
}

void free_signals(gpointer data, GClosure*) { delete static_cast<WindowSignals*>(data); }

}  // namespace

// The native window must exist already. It is listed and its signals are connected before the
// services hear of it, so on_window_built can find it by label.
void register_window(const std::shared_ptr<AppState>& app, const std::shared_ptr<WindowImpl>& window) {
    {
        std::lock_guard lock(app->mutex);
        app->windows.push_back(window);
    }
    auto connect = [&](const char* signal, GCallback callback) {
        g_signal_connect_data(window->window, signal, callback, new WindowSignals{app, window}, free_signals,
                              GConnectFlags(0));
    };
    connect("delete-event", G_CALLBACK(on_delete_event));
    connect("destroy", G_CALLBACK(on_destroy));
    connect("focus-in-event", G_CALLBACK(on_focus_in));
    App handle(app);
    Window built(window->label, window);
    for (auto& service : app->services)
        if (service.on_window_built) service.on_window_built(handle, built);
}

std::shared_ptr<WindowImpl> window_of(const std::shared_ptr<AppState>& app, WebKitWebView* view) {
    // Matches by pointer, so a view whose window has been destroyed, and so taken off the list,
    // gives null.
    std::lock_guard lock(app->mutex);
    for (const auto& window : app->windows)
        if (window->webview == view) return window;
    return nullptr;
}

}  // namespace platform
