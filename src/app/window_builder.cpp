/*
 * Builds webview windows from the first window entry of the configuration.
 * build_window_from_config checks the entry and asks for a hidden window on its URL; a page's
 * request for a new window goes through handle_new_window_request, which asks for a visible one.
 * Both end in build_window, which prepares the data directory, sets up the builder and attaches
 * the navigation, download and new-window handlers. Windows opened by pages get the same handlers,
 * so they can open further ones in turn. Errors return as a kind with a text.
 */
#include "src/app/window_builder.h"

#include <cerrno>
#include <cstdio>

#include "src/app/webview_download.h"
#include "src/app/window_labels.h"
#include "src/page/page_scripts.h"
#include "platform/files/directories.h"
#include "src/util/os_error.h"

namespace quab {

namespace {

// Sorts the errno value of a failed directory creation into the kinds callers can tell apart;
// unlisted values become Other.
IoErrorKind kind_of(int error) {
    switch (error) {
        case ENOENT: return IoErrorKind::NotFound;
        case EACCES:
        case EPERM: return IoErrorKind::PermissionDenied;
        case EEXIST: return IoErrorKind::AlreadyExists;
        case EINVAL: return IoErrorKind::InvalidInput;
        default: return IoErrorKind::Other;
    }
}

BuildError no_windows() {
    return {IoErrorKind::InvalidData, "quab.json must define at least one window configuration"};
}

// A window a page asks for: built visible on the requested URL, titled by its host, focused.
platform::NewWindowResponse handle_new_window_request(platform::App& app, const QuabConfig& config,
                                                      const platform::FrameworkConfig& settings,
                                                      const platform::Url& url, platform::NewWindowFeatures features) {
    auto* state = app.state<MultiWindowState>();
    // Without the managed state there is no counter to take a label from, so the page gets an
    // empty response and no window.
    if (!state) return {};
    std::string label = next_window_label(*state);
    auto window = build_window(app, config, settings, {url, label, true, std::move(features)});
    if (!window) {
        std::fprintf(stderr, "[Quab] Failed to open requested window: %s\n", window.error().text.c_str());
        return {};
    }
    (void)window->set_title(url.host.empty() ? url.text : url.host);
    (void)window->set_focus();
    return {*window};
}

}  // namespace

// Each optional piece starts with its own space, so the pieces can be appended in any combination.
std::string browser_arguments(const WindowConfig& config) {
    std::string args = "--disable-blink-features=AutomationControlled";
    if (config.ignore_certificate_errors) args += " --ignore-certificate-errors";
    if (config.enable_wasm) args += " --enable-features=SharedArrayBuffer --enable-unsafe-webgpu";
    return args;
}

bool allow_navigation(const platform::Url&) { return true; }

BuildResult build_window_from_config(platform::App& app, const QuabConfig& config,
                                     const platform::FrameworkConfig& settings, std::string_view label) {
    if (config.windows.empty()) return platform::Err{no_windows()};
    const WindowConfig& window = config.windows.front();
    // Both accepted types lead to the same AppLocation; the type is validated here, not passed on.
    if (window.url_type != "web" && window.url_type != "local")
        return platform::Err{
            BuildError{IoErrorKind::InvalidInput, "url_type must be 'web' or 'local', got '" + window.url_type + "'"}};
    return build_window(app, config, settings, {platform::AppLocation{window.url}, label, false, std::nullopt});
}

BuildResult build_window(platform::App& app, const QuabConfig& config, const platform::FrameworkConfig& settings,
                         WindowBuildRequest request) {
    // The fallback differs by use: without a product name the directories are called "quab", while
    // the title further down becomes empty.
    std::string name = settings.product_name.value_or("quab");
    auto config_dir = platform::config_dir();
    if (!config_dir)
        return platform::Err{BuildError{IoErrorKind::NotFound, "Failed to resolve config dir: " + config_dir.error()}};
    std::string data_dir = *config_dir + "/" + name;
    // Must succeed before the builder is set up, since the window is given this directory for its
    // data.
    if (auto made = platform::ensure_directory(data_dir); !made)
        return platform::Err{
            BuildError{kind_of(made.error()), "Can't create dir " + data_dir + ": " + os_error_text(made.error())}};
    if (config.windows.empty()) return platform::Err{no_windows()};
    const WindowConfig& w = config.windows.front();
    std::string title = w.title ? *w.title : settings.product_name.value_or("");

    // The label is copied because the request only views it. The URL is moved out, so request.url
    // must not be read after this line.
    platform::WindowBuilder builder(app, std::string(request.label), std::move(request.url));
    builder.title(title)
        .visible(request.visible)
        .user_agent(config.user_agent.linux)
        .resizable(w.resizable)
        .maximized(w.maximize)
        .inner_size(w.width, w.height)
        .always_on_top(w.always_on_top)
        .always_on_bottom(false)
        .incognito(w.incognito);
    // A minimum set on one side takes the configured size on the other: min_width 400, min_height
    // 0 and height 780 give 400 by 780. With neither set, no minimum is applied.
    if (w.min_width > 0 || w.min_height > 0)
        builder.min_inner_size(w.min_width > 0 ? w.min_width : w.width, w.min_height > 0 ? w.min_height : w.height);
    if (!w.enable_drag_drop) builder.disable_drag_drop_handler();
    if (w.new_window) {
        // The handler outlives this call, so it captures copies of the configuration and settings,
        // not references. It is mutable because the request handler takes the application by
        // non-const reference.
        builder.on_new_window(
            [app, config, settings](const platform::Url& url, platform::NewWindowFeatures features) mutable {
                return handle_new_window_request(app, config, settings, url, std::move(features));
            });
    } else {
        // No windows for pages: a link that asks for one opens in this window, so that the click is not lost.
        builder.on_new_window([](const platform::Url&, const platform::NewWindowFeatures& features) {
            return platform::NewWindowResponse{std::nullopt, features.followed_link};
        });
    }
    for (auto& script : initialization_scripts(w)) builder.initialization_script_for_main_frame(std::move(script));
    builder.data_directory(data_dir);
    // Optional, unlike the data directory: when it can't be resolved, the window is built without
    // one.
    if (auto cache_dir = platform::cache_dir()) builder.cache_directory(*cache_dir + "/" + name);
    if (w.dark_mode) builder.theme(platform::Theme::Dark);
    if (w.hide_window_decorations) builder.decorations(false);
    builder.additional_browser_args(browser_arguments(w));
    if (!config.proxy_url.empty())
        if (auto proxy = platform::parse_url(config.proxy_url)) builder.proxy_url(*proxy);
    // Only a page's request brings features; they are moved into the builder, and the window is
    // created focused.
    if (request.features) builder.window_features(std::move(*request.features)).focused(true);
    builder.on_download([app](platform::Window& webview, platform::DownloadEvent event) mutable {
        return handle_webview_download(app, webview, event);
    });
    builder.on_navigation(allow_navigation);

    auto built = builder.build();
    if (!built) return platform::Err{BuildError{IoErrorKind::Other, built.error()}};
    return *built;
}

}  // namespace quab
