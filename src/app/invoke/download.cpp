#include "src/app/invoke/download.h"

#include <unistd.h>

#include <cerrno>

#include "src/app/invoke/params.h"
#include "src/app/windows.h"
#include "src/page/toast.h"
#include "platform/net/http_client.h"
#include "platform/files/directories.h"
#include "platform/policy/url.h"
#include "src/util/download_message.h"
#include "src/util/file_names.h"
#include "src/util/hidden_file.h"
#include "src/util/os_error.h"
#include "src/util/text.h"

namespace quab {

namespace {

// What one running download holds; shared by the HTTP handlers, released when it ends.
struct Download {
    platform::Invocation call;
    platform::Window main;
    std::optional<std::string> language;
    std::string target;
    HiddenFile file;
    bool failed_status = false;

    void toast(DownloadMessageKind kind) { show_toast(main, download_message(kind, language)); }
};

// The body is written out of sight and named only when whole, so that nothing at a name is ever
// replaced or written through, and a download that ends early leaves nothing that looks complete.
platform::Result<void> create_target(Download& d) {
    auto file = open_hidden_file(d.target);
    if (!file) return platform::fail("Failed to create file: " + os_error_text(file.error()));
    d.file = std::move(*file);
    return {};
}

platform::Result<void> write_all(int fd, std::string_view chunk) {
    while (!chunk.empty()) {
        ssize_t written = write(fd, chunk.data(), chunk.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return platform::fail("Failed to write chunk: " + os_error_text(errno));
        if (written == 0) return platform::fail("Failed to write chunk: " + os_error_text(EIO));
        chunk.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

void download_file(platform::Invocation call) {
    auto params = read_arg<DownloadFileParams>(call.args(), call.command(), "params");
    if (!params) return call.reject(params.error());
    auto main = call.app().get_window(main_window_label);
    if (!main) return call.reject("Window not found");

    auto d = std::make_shared<Download>(Download{std::move(call), *main, params->language});
    d->toast(DownloadMessageKind::Start);
    auto dir = platform::download_dir();
    if (!dir) return d->call.reject("Failed to get download dir: " + dir.error());
    std::string joined = *dir + "/" + sanitize_file_name(params->filename);
    if (!is_valid_utf8(joined)) return d->call.reject("Invalid output path");
    d->target = unique_download_path(joined);
    auto url = platform::parse_url(params->url);
    if (!url) return d->call.reject("Invalid URL: " + url.error());

    platform::HttpHandlers handlers;
    handlers.on_response = [d](long status) -> platform::Result<void> {
        // An error page is no download: nothing is saved under the requested name.
        if (status >= 400) {
            d->failed_status = true;
            return platform::fail("Download failed: the server answered with HTTP status " + std::to_string(status));
        }
        return create_target(*d);
    };
    handlers.on_chunk = [d](std::string_view chunk) { return write_all(d->file.fd, chunk); };
    handlers.on_done = [d](platform::Result<void> result, platform::HttpHandlers::Stage stage) {
        using Stage = platform::HttpHandlers::Stage;
        if (result) {
            auto named = name_hidden_file(d->file, d->target);
            if (!named) {
                const char* failed = named.error().closing ? "Failed to write chunk: " : "Failed to create file: ";
                return d->call.reject(failed + os_error_text(named.error().error));
            }
            d->toast(DownloadMessageKind::Success);
            return d->call.resolve(nullptr);
        }
        discard_hidden_file(d->file);
        if (stage == Stage::Request || d->failed_status) d->toast(DownloadMessageKind::Failure);
        if (stage == Stage::Body) return d->call.reject("Failed to get chunk: " + result.error());
        d->call.reject(result.error());
    };
    if (auto started = platform::http_get(url->text, std::move(handlers)); !started)
        d->call.reject("Failed to build client: " + started.error());
}

}  // namespace quab
