/*
 * Carries out window operations by resolving the handle's weak pointer on the main thread and
 * calling GTK or WebKit there. Operations with an immediate answer go through with_window, or
 * through act when they return no value, and block the caller until they have run. Scripts are
 * posted instead: eval drops the outcome, while evaluate and call_async_function send it through
 * settle_evaluation to a callback. The callback data is owned by the pending WebKit call until its
 * completion handler takes it back.
 */
#include "platform/gtk/window.h"

#include <gio/gio.h>

#include "platform/gtk/internal.h"
#include "platform/async/main_thread.h"

namespace platform {

namespace {

// Runs op on the main thread with the live window, waiting for its result.
template <class T, class Op>
Result<T> with_window(const std::weak_ptr<WindowImpl>& impl, Op op) {
    // The caller waits, so op may capture the caller's locals by reference, as the setters below
    // do. The window is looked up inside the main-thread work, and the local shared pointer keeps
    // the WindowImpl alive until op returns.
    return run_on_main([&]() -> Result<T> {
        auto window = live(impl);
        if (!window) return Err{window.error()};
        return op(**window);
    });
}

// For operations that report nothing themselves: op's own outcome is not checked, so a closed
// window is an error but a request the window manager ignores is not.
template <class Op>
Result<void> act(const std::weak_ptr<WindowImpl>& impl, Op op) {
    return with_window<void>(impl, [&](WindowImpl& w) -> Result<void> {
        op(w);
        return {};
    });
}

// The launcher entry of the desktop: a count and its visibility, sent as a session-bus signal.
Result<void> send_launcher_entry(const WindowImpl& w, std::optional<std::int64_t> count) {
    // The desktop entry name comes from the app's config, so the window alone is not enough here.
    auto app = w.app.lock();
    if (!app) return fail("the application is gone");
    std::string no_bus;
    GDBusConnection* bus = session_bus(no_bus);
    if (!bus) return {};  // no session bus: nothing to show it on
    std::string app_uri = "application://" + desktop_entry_name(app->context.config) + ".desktop";
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    // No count sends 0 with count-visible false, which hides an earlier badge. A count of 0 is
    // different: it is sent with count-visible true.
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
    GError* error = nullptr;
    // The null destination makes this a broadcast. g_variant_new consumes the builder and the emit
    // call consumes the floating variant, so neither is freed here.
    g_dbus_connection_emit_signal(bus, nullptr, "/com/canonical/unity/launcherentry/quab",
                                  "com.canonical.Unity.LauncherEntry", "Update",
                                  g_variant_new("(sa{sv})", app_uri.c_str(), &properties), &error);
    if (error) {
        std::string text = error->message;
        g_error_free(error);
        return fail(text);
    }
    return {};
}

// Carries the callback through WebKit's untyped user data. post_evaluation allocates it and the
// completion handler wraps it in a unique_ptr, which frees it after done has run.
struct EvaluateData {
    std::function<void(Result<nlohmann::json>)> done;
};

// Takes over value and error and calls done once on either path. A null value means failure, such
// as a thrown exception, whose text is then in error.
void settle_evaluation(std::unique_ptr<EvaluateData> eval, JSCValue* value, GError* error) {
    if (!value) {
        std::string text = error ? error->message : "evaluation failed";
        if (error) g_error_free(error);
        eval->done(fail(text));
        return;
    }
    // Undefined has no JSON form, so a script that yields nothing reports null rather than an
    // error.
    nlohmann::json json = nullptr;
    if (!jsc_value_is_undefined(value)) {
        char* text = jsc_value_to_json(value, 0);
        // Exceptions are switched off because this runs inside a C callback, which a C++ exception
        // must not cross; unparsable text gives a discarded value instead.
        if (text) json = nlohmann::json::parse(text, nullptr, false);
        g_free(text);
    }
    g_object_unref(value);
    eval->done(std::move(json));
}

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    settle_evaluation(std::unique_ptr<EvaluateData>(static_cast<EvaluateData*>(data)), value, error);
}

// Separate from on_evaluated because each asynchronous WebKit call has to be completed by its own
// finish function.
void on_function_called(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    settle_evaluation(std::unique_ptr<EvaluateData>(static_cast<EvaluateData*>(data)), value, error);
}

// Page calls arrive from the web process with no GTK event of their own: the drag starts from where
// the pointer is, with the button that is still held down since the page saw it pressed.
Result<void> begin_drag_at_pointer(WindowImpl& w) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail("no pointer to drag with");
    // The position is asked of the root window because gtk_window_begin_move_drag expects root
    // coordinates, not ones relative to this window.
    GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(GTK_WIDGET(w.window)));
    gint x = 0, y = 0;
    GdkModifierType mask = GdkModifierType(0);
    gdk_window_get_device_position(root, pointer, &x, &y, &mask);
    // The lowest held button wins: with buttons 1 and 3 both down the drag uses 1. Zero means that
    // none of the three is held, for instance when it was released before the page's call arrived.
    gint button = (mask & GDK_BUTTON1_MASK) ? 1 : (mask & GDK_BUTTON2_MASK) ? 2 : (mask & GDK_BUTTON3_MASK) ? 3 : 0;
    if (!button) return fail("no pointer button is held to drag with");
    gtk_window_begin_move_drag(w.window, button, x, y, GDK_CURRENT_TIME);
    return {};
}

}  // namespace

Result<void> Window::show() {
    return act(impl_, [](WindowImpl& w) { gtk_widget_show(GTK_WIDGET(w.window)); });
}

Result<void> Window::hide() {
    return act(impl_, [](WindowImpl& w) { gtk_widget_hide(GTK_WIDGET(w.window)); });
}

Result<void> Window::minimize() {
    return act(impl_, [](WindowImpl& w) { gtk_window_iconify(w.window); });
}

Result<void> Window::unminimize() {
    return act(impl_, [](WindowImpl& w) { gtk_window_deiconify(w.window); });
}

Result<void> Window::maximize() {
    return act(impl_, [](WindowImpl& w) { gtk_window_maximize(w.window); });
}

// The state is read and changed within one main-thread task, so no other window operation can come
// between the two.
Result<void> Window::toggle_maximize() {
    return act(impl_, [](WindowImpl& w) {
        if (gtk_window_is_maximized(w.window)) gtk_window_unmaximize(w.window);
        else gtk_window_maximize(w.window);
    });
}

Result<void> Window::set_focus() {
    return act(impl_, [](WindowImpl& w) {
        // Presenting raises the toplevel; the grab then puts the keyboard focus into the webview,
        // so that typing reaches the page.
        gtk_window_present_with_time(w.window, GDK_CURRENT_TIME);
        gtk_widget_grab_focus(GTK_WIDGET(w.webview));
    });
}

Result<void> Window::set_title(std::string title) {
    return act(impl_, [&](WindowImpl& w) { gtk_window_set_title(w.window, title.c_str()); });
}

Result<void> Window::set_resizable(bool resizable) {
    return act(impl_, [&](WindowImpl& w) { gtk_window_set_resizable(w.window, resizable); });
}

Result<void> Window::set_fullscreen(bool fullscreen) {
    return act(impl_, [&](WindowImpl& w) {
        if (fullscreen) gtk_window_fullscreen(w.window);
        else gtk_window_unfullscreen(w.window);
    });
}

Result<void> Window::close() {
    // Acts like the close button: delete-event handlers run and may refuse, so success here does
    // not mean that the window is gone.
    return act(impl_, [](WindowImpl& w) { gtk_window_close(w.window); });
}

Result<void> Window::start_dragging() {
    return with_window<void>(impl_, [](WindowImpl& w) -> Result<void> {
        // The event is a copy that has to be freed below. It exists only while GTK is dispatching
        // an event; its time and position let the window manager match the drag to the press.
        GdkEvent* event = gtk_get_current_event();
        if (!event) return begin_drag_at_pointer(w);
        guint button = 1;
        gdk_event_get_button(event, &button);
        gdouble x = 0, y = 0;
        gdk_event_get_root_coords(event, &x, &y);
        gtk_window_begin_move_drag(w.window, static_cast<gint>(button), static_cast<gint>(x), static_cast<gint>(y),
                                   gdk_event_get_time(event));
        gdk_event_free(event);
        return {};
    });
}

Result<bool> Window::is_visible() const {
    return with_window<bool>(impl_, [](WindowImpl& w) -> Result<bool> {
        // This is the widget's own show or hide flag, so a minimized window still counts as
        // visible.
        return bool(gtk_widget_get_visible(GTK_WIDGET(w.window)));
    });
}

Result<bool> Window::is_fullscreen() const {
    return with_window<bool>(impl_, [](WindowImpl& w) -> Result<bool> {
        // A window not yet realized has no GdkWindow; gdk_state then returns no flags and the
        // answer is false.
        return bool(gdk_state(w) & GDK_WINDOW_STATE_FULLSCREEN);
    });
}

Result<bool> Window::is_maximized() const {
    return with_window<bool>(impl_,
                             [](WindowImpl& w) -> Result<bool> { return bool(gtk_window_is_maximized(w.window)); });
}

Result<void> Window::set_theme(std::optional<Theme> theme) {
    return act(impl_, [&](WindowImpl& w) {
        // GTK holds one preference per process; WebKit follows it for prefers-color-scheme.
        static const gboolean system_dark = [] {
            // Read once, on the first set_theme call of the process and before the preference is
            // overwritten below. Read later, it would return an earlier explicit choice instead of
            // the system's.
            gboolean dark = FALSE;
            g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
            return dark;
        }();
        gboolean dark = theme ? *theme == Theme::Dark : system_dark;
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
        w.theme = dark ? Theme::Dark : Theme::Light;
    });
}

Result<Theme> Window::theme() const {
    return with_window<Theme>(impl_, [](WindowImpl& w) -> Result<Theme> { return w.theme; });
}

Result<void> Window::set_badge_count(std::optional<std::int64_t> count) {
    return with_window<void>(impl_, [&](WindowImpl& w) { return send_launcher_entry(w, count); });
}

Result<void> Window::set_zoom(double factor) {
    return act(impl_, [&](WindowImpl& w) { webkit_web_view_set_zoom_level(w.webview, factor); });
}

Result<double> Window::zoom() const {
    return with_window<double>(impl_, [](WindowImpl& w) -> Result<double> {
        return webkit_web_view_get_zoom_level(w.webview);
    });
}

Result<std::string> Window::url() const {
    return with_window<std::string>(impl_, [](WindowImpl& w) -> Result<std::string> {
        // WebKit has no address before the first load, which is reported as an empty string.
        const char* uri = webkit_web_view_get_uri(w.webview);
        return std::string(uri ? uri : "");
    });
}

Result<void> Window::eval(std::string script) {
    // This check only gives the caller an immediate error. The posted task checks again, since the
    // window may close before the task runs.
    auto window = live(impl_);
    if (!window) return Err{window.error()};
    post_to_main([impl = impl_, script = std::move(script)] {
        if (auto w = live(impl))
            webkit_web_view_evaluate_javascript((*w)->webview, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                nullptr);
    });
    return {};
}

namespace {

// Runs start with the live webview on the main thread; a closed window answers at once.
template <class Start>
void post_evaluation(std::weak_ptr<WindowImpl> impl, std::function<void(Result<nlohmann::json>)> done, Start start) {
    // The lambda is mutable so that done can be moved into the EvaluateData. From then on start
    // must hand that object to a WebKit call whose completion handler frees it.
    post_to_main([impl = std::move(impl), done = std::move(done), start = std::move(start)]() mutable {
        auto w = live(impl);
        if (!w) return done(fail(w.error()));
        start((*w)->webview, new EvaluateData{std::move(done)});
    });
}

}  // namespace

void Window::evaluate(std::string script, std::function<void(Result<nlohmann::json>)> done) {
    post_evaluation(impl_, std::move(done), [script = std::move(script)](WebKitWebView* view, EvaluateData* data) {
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, on_evaluated, data);
    });
}

void Window::call_async_function(std::string body, std::function<void(Result<nlohmann::json>)> done) {
    // The text is a function body, so it needs a return to produce a value: "return await
    // Promise.resolve(2)" hands over 2, whereas evaluate takes the value of the script itself.
    post_evaluation(impl_, std::move(done), [body = std::move(body)](WebKitWebView* view, EvaluateData* data) {
        webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                       on_function_called, data);
    });
}

Result<void> Window::open_devtools() {
    // Works as a toggle for a docked inspector, which is closed; one that is not attached is
    // shown.
    return act(impl_, [](WindowImpl& w) {
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(w.webview);
        if (webkit_web_inspector_get_attached_height(inspector) > 0 || webkit_web_inspector_is_attached(inspector))
            webkit_web_inspector_close(inspector);
        else webkit_web_inspector_show(inspector);
    });
}

}  // namespace platform
