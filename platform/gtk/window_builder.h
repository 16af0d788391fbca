// Builds one native window holding one webview, from exactly the settings the program uses.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/gtk/app.h"
#include "platform/core/result.h"
#include "platform/policy/url.h"
#include "platform/gtk/window.h"

namespace platform {

struct WebviewRef;  // a counted reference to a webview

// Where a webview starts: an app location (resolved against the app-local origin) or an address.
struct AppLocation {
    std::string path;
};
using WindowUrl = std::variant<AppLocation, Url>;

struct Size {
    double width = 0;
    double height = 0;
};
struct Position {
    double x = 0;
    double y = 0;
};

// What a page asked for when it opened a window.
struct NewWindowFeatures {
    // Not filled by the webview, which tells the page's geometry only once the new view is ready
    // to show, and applies it then; the builder still honours them.
    std::optional<Size> size;
    std::optional<Position> position;
    std::shared_ptr<WebviewRef> opener;
    bool followed_link = false;  // asked for by a link the user followed, not by a script
};

struct NewWindowResponse {
    std::optional<Window> create;  // none: refuse, or load here
    bool load_here = false;        // without a window: the asking webview loads the address itself
};
using NewWindowHandler = std::function<NewWindowResponse(const Url& url, NewWindowFeatures features)>;

struct DownloadRequested {
    std::string url;
    std::string destination;  // proposed; the handler may replace it
};
struct DownloadFinished {
    std::string url;
    std::optional<std::string> destination;
    bool success = false;
};
using DownloadEvent = std::variant<DownloadRequested*, DownloadFinished*>;
using DownloadHandler = std::function<bool(Window& webview, DownloadEvent event)>;
using NavigationHandler = std::function<bool(const Url& url)>;

class WindowBuilder {
public:
    WindowBuilder(App app, std::string label, WindowUrl url);

    WindowBuilder& title(std::string title);
    WindowBuilder& visible(bool visible);
    WindowBuilder& user_agent(std::string user_agent);
    WindowBuilder& resizable(bool resizable);
    WindowBuilder& maximized(bool maximized);
    WindowBuilder& inner_size(double width, double height);
    WindowBuilder& always_on_top(bool on_top);
    WindowBuilder& always_on_bottom(bool on_bottom);
    WindowBuilder& incognito(bool incognito);
    WindowBuilder& min_inner_size(double width, double height);
    WindowBuilder& disable_drag_drop_handler();
    WindowBuilder& on_new_window(NewWindowHandler handler);
    WindowBuilder& initialization_script_for_main_frame(std::string script);
    WindowBuilder& data_directory(std::string path);
    // The webview's HTTP disk cache; site data stays in the data directory.
    WindowBuilder& cache_directory(std::string path);
    WindowBuilder& theme(std::optional<Theme> theme);
    WindowBuilder& decorations(bool decorations);
    WindowBuilder& additional_browser_args(std::string args);
    WindowBuilder& proxy_url(Url proxy);
    WindowBuilder& window_features(NewWindowFeatures features);
    WindowBuilder& focused(bool focused);
    WindowBuilder& on_download(DownloadHandler handler);
    WindowBuilder& on_navigation(NavigationHandler handler);

    // Creates the window on the main thread (waiting for it from other threads).
    Result<Window> build();

    struct Settings;

private:
    App app_;
    std::shared_ptr<Settings> settings_;
};

}  // namespace platform
