// Downloads the webview performs itself: it proposes a destination, the window's handler decides.
#include "platform/gtk/internal.h"
#include "platform/files/directories.h"
#include "platform/files/free_name.h"

namespace platform {

namespace {

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Download directory, else the working directory, else nothing; the suggested name made free
// with " (n)" before everything from its first dot.
std::string proposed_destination(const std::string& url, const std::string& suggested) {
    auto dir = download_dir();
    std::string base = dir ? *dir : working_dir().value_or("");
    auto dot = suggested.find('.');
    std::string stem = suggested.substr(0, dot);
    std::string rest = dot == std::string::npos ? "" : suggested.substr(dot);
    if (url.rfind("data:", 0) == 0) {
        auto slash = url.find('/');
        auto comma = slash == std::string::npos ? std::string::npos : url.find(',', slash);
        if (comma != std::string::npos) {
            std::string subtype = url.substr(slash + 1, comma - slash - 1) + ",";
            if (stem.rfind(subtype, 0) == 0) stem = "Unknown";
        }
    }
    // Bounded, so that no name holds the main thread; a taken last proposal fails the download.
    // A dangling link counts as taken: WebKit would create the file at its target.
    auto numbered = [&, n = 0](const std::string&) mutable {
        return join(base, stem + " (" + std::to_string(++n) + ")" + rest);
    };
    return first_free_name(join(base, stem + rest), numbered, LinkPolicy::Taken);
}

struct DownloadData {
    std::weak_ptr<AppState> app;
    bool failed = false;
};

std::shared_ptr<WindowImpl> owner(const std::shared_ptr<AppState>& app, WebKitDownload* download) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    return view ? window_of(app, view) : nullptr;
}

std::string url_of(WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* d = static_cast<DownloadData*>(data);
    auto app = d->app.lock();
    auto window = app ? owner(app, download) : nullptr;
    std::string url = url_of(download);
    DownloadRequested request{url, proposed_destination(url, suggested ? suggested : "")};
    bool allowed = true;
    if (window && window->on_download) {
        Window handle(window->label, window);
        allowed = window->on_download(handle, &request);
    }
    // WebKit takes a destination only as UTF-8 text: with another the download would wait for ever
    // and never report its end. Cancelled, it ends as failed.
    const std::string& destination = request.destination;
    if (!allowed || !g_utf8_validate(destination.data(), gssize(destination.size()), nullptr)) {
        webkit_download_cancel(download);
        return TRUE;
    }
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, request.destination.c_str());
    return TRUE;
}

void on_failed(WebKitDownload*, GError*, gpointer data) { static_cast<DownloadData*>(data)->failed = true; }

void on_finished(WebKitDownload* download, gpointer data) {
    auto* d = static_cast<DownloadData*>(data);
    auto app = d->app.lock();
    auto window = app ? owner(app, download) : nullptr;
    if (!window || !window->on_download) return;
    DownloadFinished finished{url_of(download), std::nullopt, !d->failed};
    if (const char* destination = webkit_download_get_destination(download)) finished.destination = destination;
    Window handle(window->label, window);
    window->on_download(handle, &finished);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* app = static_cast<std::weak_ptr<AppState>*>(data);
    auto* d = new DownloadData{*app};
    g_object_set_data_full(G_OBJECT(download), "quab-download", d,
                           [](gpointer p) { delete static_cast<DownloadData*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), d);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), d);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), d);
}

}  // namespace

void attach_downloads(const std::shared_ptr<AppState>& app, WebKitWebContext* context) {
    g_signal_connect_data(
        context, "download-started", G_CALLBACK(on_download_started), new std::weak_ptr<AppState>(app),
        [](gpointer p, GClosure*) { delete static_cast<std::weak_ptr<AppState>*>(p); }, GConnectFlags(0));
}

}  // namespace platform
