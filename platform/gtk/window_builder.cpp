/*
 * Collects window options in a settings object and turns them into a GTK window with a webview in
 * one main-thread pass. build hands the settings to build_on_main, which prepares the bridge and
 * scripts, creates the view and its toplevel, connects the signals, registers the window and only
 * then starts loading, so the first document already finds everything in place. Views are grouped
 * into web contexts by storage and network settings, except that a page-opened view joins its
 * opener. Signal handlers hold weak pointers and do nothing for a window that is gone.
 */
#include "platform/gtk/window_builder.h"

#include <sstream>

#include "platform/gtk/internal.h"
#include "platform/async/main_thread.h"

namespace platform {

// What build_on_main works from. It moves the handlers out, so a second build from the same
// settings cannot count on them; a build refused for its label leaves them in place.
struct WindowBuilder::Settings {
    std::string label;
    WindowUrl url;
    std::string title;
    bool visible = true;
    std::optional<std::string> user_agent;
    bool resizable = true;
    bool maximized = false;
    std::optional<Size> inner_size;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool incognito = false;
    std::optional<Size> min_inner_size;
    NewWindowHandler new_window;
    std::vector<std::string> scripts;
    std::optional<std::string> data_directory;
    std::optional<std::string> cache_directory;
    std::optional<Theme> theme;
    bool decorations = true;
    std::string browser_args;
    std::optional<Url> proxy;
    // When present, no initial load is issued, and a size, position or opener in it takes
    // precedence over the plain settings.
    std::optional<NewWindowFeatures> features;
    bool focused = false;
    DownloadHandler download;
    NavigationHandler navigation;
};

// Only the label and address are given here; the rest keeps the defaults of Settings until a
// setter changes it.
WindowBuilder::WindowBuilder(App app, std::string label, WindowUrl url)
    : app_(std::move(app)), settings_(std::make_shared<Settings>()) {
    settings_->label = std::move(label);
    settings_->url = std::move(url);
}

// Defines a chainable setter that moves its argument into the named field. The method and field
// names can differ: on_download stores into download. A later call replaces the earlier value.
#define QUAB_SETTER(name, type, field)               \
    WindowBuilder& WindowBuilder::name(type value) { \
        settings_->field = std::move(value);         \
        return *this;                                \
    }
QUAB_SETTER(title, std::string, title)
QUAB_SETTER(visible, bool, visible)
QUAB_SETTER(user_agent, std::string, user_agent)
QUAB_SETTER(resizable, bool, resizable)
QUAB_SETTER(maximized, bool, maximized)
QUAB_SETTER(always_on_top, bool, always_on_top)
QUAB_SETTER(always_on_bottom, bool, always_on_bottom)
QUAB_SETTER(incognito, bool, incognito)
QUAB_SETTER(on_new_window, NewWindowHandler, new_window)
QUAB_SETTER(data_directory, std::string, data_directory)
QUAB_SETTER(cache_directory, std::string, cache_directory)
QUAB_SETTER(theme, std::optional<Theme>, theme)
QUAB_SETTER(decorations, bool, decorations)
QUAB_SETTER(additional_browser_args, std::string, browser_args)
QUAB_SETTER(proxy_url, Url, proxy)
QUAB_SETTER(window_features, NewWindowFeatures, features)
QUAB_SETTER(focused, bool, focused)
QUAB_SETTER(on_download, DownloadHandler, download)
QUAB_SETTER(on_navigation, NavigationHandler, navigation)
#undef QUAB_SETTER

WindowBuilder& WindowBuilder::inner_size(double width, double height) {
    settings_->inner_size = Size{width, height};
    return *this;
}

WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
    settings_->min_inner_size = Size{width, height};
    return *this;
}

// The webview installs no drop handler of its own, so there is none to switch off: pages keep the
// webview's native drag and drop either way.
WindowBuilder& WindowBuilder::disable_drag_drop_handler() { return *this; }

// Unlike the other setters this one accumulates: each call adds a script, and they run in the
// order of the calls.
WindowBuilder& WindowBuilder::initialization_script_for_main_frame(std::string script) {
    settings_->scripts.push_back(std::move(script));
    return *this;
}

namespace {

// Splits at whitespace and knows no quoting: "--a  --b=c" gives "--a" and "--b=c", and a value
// containing a space would be cut in two. Empty text gives an empty list.
std::vector<std::string> split_args(const std::string& args) {
    std::istringstream in(args);
    std::vector<std::string> out;
    for (std::string arg; in >> arg;) out.push_back(arg);
    return out;
}

// Matches the whole argument, so "--flag=1" does not count as "--flag".
bool has_arg(const std::vector<std::string>& args, std::string_view arg) {
    for (const auto& a : args)
        if (a == arg) return true;
    return false;
}

// Gives each window a bridge token of its own. The text is copied before GLib's buffer is freed.
std::string random_token() {
    gchar* uuid = g_uuid_string_random();
    std::string token = uuid;
    g_free(uuid);
    return token;
}

// One web context per storage and network setting; windows with the same settings share it.
WebKitWebContext* web_context_for(const std::shared_ptr<AppState>& app, const WindowBuilder::Settings& s,
                                  bool ignore_tls) {
    // The key must contain every setting that shapes the context, or windows with different
    // settings would share one. A data directory /d alone gives "dir:/d|||tls"; an incognito
    // window without a proxy gives "ephemeral||tls". Directories are left out for incognito
    // because an ephemeral manager uses none.
    std::string key =
        (s.incognito ? "ephemeral" : "dir:" + s.data_directory.value_or("") + "|" + s.cache_directory.value_or("")) +
        "|" + (s.proxy ? s.proxy->text : "") + "|" + (ignore_tls ? "tls-ignore" : "tls");
    if (auto it = app->web_contexts.find(key); it != app->web_contexts.end()) return it->second;
    WebKitWebsiteDataManager* data;
    if (s.incognito) {
        data = webkit_website_data_manager_new_ephemeral();
    } else if (s.data_directory) {
        // Without a cache directory of its own, the cache goes with the data.
        const std::string& cache = s.cache_directory ? *s.cache_directory : *s.data_directory;
        data = webkit_website_data_manager_new("base-data-directory", s.data_directory->c_str(), "base-cache-directory",
                                               cache.c_str(), nullptr);
    } else {
        data = webkit_website_data_manager_new(nullptr);
    }
    if (s.proxy) {
        WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(s.proxy->text.c_str(), nullptr);
        webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
    }
    if (ignore_tls) webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_IGNORE);
    // The context keeps its own reference to the data manager, so the local one is dropped next.
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // Done here rather than per window: a cached context returns early above, so the scheme and
    // the download signal are set up once for each context.
    register_app_scheme(app, context);
    attach_downloads(app, context);
    // The map keeps the reference from the constructor, so the context outlives the windows using
    // it. No lock is needed because only the main thread touches this map.
    app->web_contexts.emplace(key, context);
    return context;
}

// Looks the feature up by its identifier in WebKit's own list; a WebKit without that feature is
// left unchanged.
void enable_feature(WebKitSettings* settings, std::string_view identifier) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (identifier == webkit_feature_get_identifier(feature))
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
    webkit_feature_list_unref(features);
}

// Data for one signal connection. Strong pointers here would let the view's own handlers keep the
// window record and the app alive.
struct ViewSignals {
    std::weak_ptr<AppState> app;
    std::weak_ptr<WindowImpl> window;
};

void free_view_signals(gpointer data, GClosure*) { delete static_cast<ViewSignals*>(data); }

// TRUE tells WebKit that the decision has been made here; FALSE leaves it to WebKit's default
// handling.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto* signals = static_cast<ViewSignals*>(data);
    auto window = signals->window.lock();
    if (!window) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        // A response the webview cannot show becomes a download.
        if (!webkit_response_policy_decision_is_mime_type_supported(response) &&
            webkit_response_policy_decision_is_main_frame_main_resource(response)) {
            webkit_policy_decision_download(decision);
            return TRUE;
        }
        return FALSE;
    }
    // Navigations and new-window actions both reach this point and both carry a navigation
    // decision, so the handler can refuse either.
    if (!window->on_navigation) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto url = parse_url(uri ? uri : "");
    if (url && !window->on_navigation(*url)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

void on_ready_to_show(WebKitWebView* view, gpointer data) {
    auto* signals = static_cast<ViewSignals*>(data);
    auto window = signals->window.lock();
    if (!window || !window->window) return;
    // The geometry a page asked for with window.open applies once the new view knows it.
    WebKitWindowProperties* properties = webkit_web_view_get_window_properties(view);
    GdkRectangle geometry{};
    webkit_window_properties_get_geometry(properties, &geometry);
    // A zero width or height means the page gave no full size, so the built size stays. In the
    // same way a position of 0,0 counts as not given.
    if (geometry.width > 0 && geometry.height > 0) gtk_window_resize(window->window, geometry.width, geometry.height);
    if (geometry.x != 0 || geometry.y != 0) gtk_window_move(window->window, geometry.x, geometry.y);
}

// Answers a page's request for a new window. The returned view must be related to the opener,
// which make_view ensures when the features reach the builder; WebKit then loads the address into
// it. Null means that no window opens.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    auto* signals = static_cast<ViewSignals*>(data);
    auto window = signals->window.lock();
    if (!window || !window->on_new_window) return nullptr;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A window opened without an address shows a blank page.
    auto url = parse_url(uri && *uri ? uri : "about:blank");
    if (!url) return nullptr;
    NewWindowFeatures features;
    // Holds a reference to the opening view, so make_view can still relate the new view to it
    // however long the handler keeps the features.
    features.opener = std::make_shared<WebviewRef>(view);
    features.followed_link = webkit_navigation_action_get_navigation_type(action) ==
                             WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    NewWindowResponse response = window->on_new_window(*url, std::move(features));
    if (!response.create) {
        // The handler may refuse a new window and still have the address opened, in the view that
        // asked for it.
        if (response.load_here) webkit_web_view_load_request(view, webkit_navigation_action_get_request(action));
        return nullptr;
    }
    auto created = response.create->impl();
    // The response holds only a handle, so the window may already be gone; that counts as a
    // refusal.
    return created && created->webview ? GTK_WIDGET(created->webview) : nullptr;
}

// A page's window.close() takes the same route as Window::close, so delete-event handlers get
// their say here too.
void on_close(WebKitWebView*, gpointer data) {
    auto* signals = static_cast<ViewSignals*>(data);
    if (auto window = signals->window.lock(); window && window->window) gtk_window_close(window->window);
}

// The lock covers only this look at the list. What keeps two builds from claiming the same label
// between check and registration is that both steps run in one main-thread task.
bool label_taken(AppState& app, const std::string& label) {
    std::lock_guard lock(app.mutex);
    for (const auto& existing : app.windows)
        if (existing->label == label) return true;
    return false;
}

// Every document-start script of the top frame, in their order.
WebKitUserContentManager* content_manager(const std::shared_ptr<AppState>& app,
                                          const std::shared_ptr<WindowImpl>& window,
                                          const std::vector<std::string>& scripts) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The bridge and scripts are attached to the content manager before a view exists, so no
    // document can start without them.
    attach_bridge(app, window, content);
    auto add_script = [&](const std::string& source) {
        // Restricted to the top frame, so embedded frames do not receive the page API or its
        // token. The two null lists set no address filter.
        WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                          nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    };
    for (const auto& source : document_start_scripts(*app, *window, scripts)) add_script(source);
    return content;
}

WebKitSettings* view_settings(const WindowBuilder::Settings& s, const std::vector<std::string>& args) {
    WebKitSettings* settings = webkit_settings_new();
    if (s.user_agent) webkit_settings_set_user_agent(settings, s.user_agent->c_str());
    // Without the developer extras the inspector that Window::open_devtools shows would not be
    // available.
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    // Browser arguments are not passed on to WebKit. This one and the certificate one are
    // recognized by name; others have no effect.
    if (has_arg(args, "--enable-unsafe-webgpu")) enable_feature(settings, "WebGPU");
    return settings;
}

// A view that a page opened shares its opener's web process and context; any other gets the
// context of its storage and network settings.
GtkWidget* make_view(const std::shared_ptr<AppState>& app, const WindowBuilder::Settings& s,
                     WebKitUserContentManager* content, WebKitSettings* settings, bool ignore_tls) {
    // A related view takes its web context from the opener, so this window's own directories,
    // proxy and TLS setting are not used on this path.
    if (s.features && s.features->opener)
        return GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", s.features->opener->view,
                                       "user-content-manager", content, "settings", settings, nullptr));
    return GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_for(app, s, ignore_tls),
                                   "user-content-manager", content, "settings", settings, nullptr));
}

GtkWindow* make_toplevel(const WindowBuilder::Settings& s, GtkWidget* view) {
    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, s.title.c_str());
    // A size the page asked for wins over the program's: 400x300 in the features beats an
    // inner_size of 800x600. With neither, GTK chooses. Fractions are cut off, so 800.6 becomes
    // 800.
    auto size = s.features && s.features->size ? s.features->size : s.inner_size;
    if (size) gtk_window_set_default_size(window, int(size->width), int(size->height));
    if (s.features && s.features->position)
        gtk_window_move(window, int(s.features->position->x), int(s.features->position->y));
    gtk_window_set_resizable(window, s.resizable);
    if (s.maximized) gtk_window_maximize(window);
    gtk_window_set_keep_above(window, s.always_on_top);
    gtk_window_set_keep_below(window, s.always_on_bottom);
    if (s.min_inner_size) {
        GdkGeometry hints{};
        hints.min_width = int(s.min_inner_size->width);
        hints.min_height = int(s.min_inner_size->height);
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_decorated(window, s.decorations);
    // The container takes over the view's floating reference, so the view lives as long as the
    // toplevel holds it.
    gtk_container_add(GTK_CONTAINER(window), view);
    // Showing a toplevel does not show its children, so the view is made visible now and appears
    // once the window itself is shown.
    gtk_widget_show(view);
    return window;
}

void connect_view_signals(const std::shared_ptr<AppState>& app, const std::shared_ptr<WindowImpl>& window,
                          GtkWidget* view) {
    // Each connection gets a ViewSignals of its own because each closure deletes its data; one
    // shared object would be deleted once per signal.
    auto connect = [&](const char* signal, GCallback callback) {
        g_signal_connect_data(G_OBJECT(view), signal, callback, new ViewSignals{app, window}, free_view_signals,
                              GConnectFlags(0));
    };
    connect("decide-policy", G_CALLBACK(on_decide_policy));
    connect("create", G_CALLBACK(on_create));
    connect("ready-to-show", G_CALLBACK(on_ready_to_show));
    connect("close", G_CALLBACK(on_close));
}

Result<Window> build_on_main(const std::shared_ptr<AppState>& app, WindowBuilder::Settings& s) {
    // Checked before anything is created or moved, so a refusal has nothing to undo.
    if (label_taken(*app, s.label)) return fail("a window with label `" + s.label + "` already exists");
    auto args = split_args(s.browser_args);
    bool ignore_tls = has_arg(args, "--ignore-certificate-errors");

    auto window = std::make_shared<WindowImpl>();
    // The label and token must be set before content_manager runs, because the document-start
    // scripts are built from them.
    window->label = s.label;
    window->app = app;
    window->bridge_token = random_token();
    window->on_download = std::move(s.download);
    window->on_navigation = std::move(s.navigation);
    window->on_new_window = std::move(s.new_window);

    WebKitUserContentManager* content = content_manager(app, window, s.scripts);
    WebKitSettings* settings = view_settings(s, args);
    GtkWidget* view = make_view(app, s, content, settings, ignore_tls);
    // The view holds its own references to the content manager and settings, so the ones from
    // their constructors are released.
    g_object_unref(content);
    g_object_unref(settings);
    window->webview = WEBKIT_WEB_VIEW(view);
    window->window = make_toplevel(s, view);
    connect_view_signals(app, window, view);

    // Registered before the load starts, so that code finding a window by its view, such as the
    // download handlers, does not miss early requests.
    register_window(app, window);
    // set_theme goes through run_on_main although this already is the main thread, so that
    // function must run its work directly when called from there.
    if (s.theme) Window(window->label, window).set_theme(s.theme);
    // For a window with features WebKit performs the load itself once on_create returns the view;
    // a load from here would compete with it.
    if (!s.features) {
        std::string uri = std::holds_alternative<Url>(s.url) ? std::get<Url>(s.url).text
                                                             : app_location_url(std::get<AppLocation>(s.url).path);
        webkit_web_view_load_uri(window->webview, uri.c_str());
    }
    if (s.visible) gtk_widget_show(GTK_WIDGET(window->window));
    // gtk_window_present also shows a hidden window, so focused takes effect even when visible is
    // false.
    if (s.focused) {
        gtk_window_present(window->window);
        gtk_widget_grab_focus(view);
    }
    return Window(window->label, window);
}

}  // namespace

// Waits for the main thread and returns its result, so creation errors reach the caller directly.
// The lambda holds its own references to the app and settings while it runs.
Result<Window> WindowBuilder::build() {
    auto app = app_.internal();
    auto settings = settings_;
    return run_on_main([app, settings]() { return build_on_main(app, *settings); });
}

}  // namespace platform
