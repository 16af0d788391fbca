/*
 * Chooses where a download of the webview is stored and shows a toast in the main window when it
 * ends. The event carries a pointer to either a request or a completion; for a request the chosen
 * path is written back through that pointer. Without a main window a completion passes silently.
 */
#include "src/app/webview_download.h"

#include <cstdio>

#include "src/app/window_labels.h"
#include "src/page/toast.h"
#include "platform/files/directories.h"
#include "platform/files/free_name.h"
#include "platform/policy/url.h"
#include "src/util/download_message.h"
#include "src/util/file_names.h"
#include "src/util/text.h"

namespace quab {

namespace {

// "a/b.txt" gives "b.txt", and a path ending in a slash gives an empty string, which makes
// requested() try its next source.
std::string last_component(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The last segment of a hierarchical URL's path, verbatim; blob: and data: have none.
std::string last_url_segment(const std::string& url) {
    auto parsed = platform::parse_url(url);
    if (!parsed || parsed->path.empty() || parsed->path.front() != '/') return "";
    return last_component(parsed->path);
}

void requested(platform::DownloadRequested& download) {
    auto dir = platform::download_dir();
    // On failure the destination stays as the webview proposed it.
    if (!dir) {
        std::fprintf(stderr, "[Quab] Failed to resolve download dir: %s\n", dir.error().c_str());
        return;
    }
    std::string name = to_utf8_lossy(last_component(download.destination));
    if (name.empty()) name = last_url_segment(download.url);
    if (name.empty()) name = "download";
    std::string joined = *dir + "/" + sanitize_file_name(name);
    // Unlike for unique_download_path a dangling link is taken: the webview would write through it.
    if (is_valid_utf8(joined))
        download.destination = platform::first_free_name(joined, next_download_path, platform::LinkPolicy::Taken);
}

void finished(platform::App& app, const platform::DownloadFinished& download) {
    auto main = main_window(app);
    if (!main) return;
    auto kind = download.success ? DownloadMessageKind::Success : DownloadMessageKind::Failure;
    show_toast(*main, download_message(kind, std::nullopt));
}

}  // namespace

bool handle_webview_download(platform::App& app, platform::Window&, platform::DownloadEvent event) {
    if (auto* request = std::get_if<platform::DownloadRequested*>(&event)) requested(**request);
    else finished(app, *std::get<platform::DownloadFinished*>(event));
    return true;
}

}  // namespace quab
