#include "app/invoke/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/invoke/params.h"
#include "app/windows.h"
#include "page/toast.h"
#include "platform/http_client.h"
#include "platform/paths.h"
#include "platform/url.h"
#include "util/download_message.h"
#include "util/file_names.h"
#include "util/os_error.h"
#include "util/text.h"

namespace quab {

namespace {

// What one running download holds; shared by the HTTP handlers, released when it ends.
struct Download {
    platform::Invocation call;
    platform::Window main;
    std::optional<std::string> language;
    std::string target;
    int fd = -1;
    bool failed_status = false;

    void toast(DownloadMessageKind kind) { show_toast(main, download_message(kind, language)); }

    // Closes the file: 0, or the error close reports (a delayed write error can surface only there).
    int close_file() {
        int closed = close(fd);
        int error = errno;
        fd = -1;
        return closed != 0 && error != EINTR ? error : 0;
    }

    // Drops a file that did not receive its whole body, so no truncated file looks complete.
    void discard() {
        if (fd < 0) return;
        close_file();
        unlink(target.c_str());
    }
};

// Creates the target so that nothing at the name is ever replaced or written through:
// a name taken since it was chosen moves on to the next free one. A dangling link counts
// as free when the name is chosen, so a clash always steps past the clashing name.
platform::Result<void> create_target(Download& d) {
    for (int attempt = 0; attempt < 10000; ++attempt) {
        d.fd = open(d.target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (d.fd >= 0) return {};
        if (errno != EEXIST) return platform::fail("Failed to create file: " + os_error_text(errno));
        d.target = unique_download_path(next_download_path(d.target));
    }
    return platform::fail("Failed to create file: " + os_error_text(EEXIST));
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
    handlers.on_chunk = [d](std::string_view chunk) { return write_all(d->fd, chunk); };
    handlers.on_done = [d](platform::Result<void> result, platform::HttpHandlers::Stage stage) {
        using Stage = platform::HttpHandlers::Stage;
        if (result) {
            if (int error = d->close_file()) {
                unlink(d->target.c_str());
                return d->call.reject("Failed to write chunk: " + os_error_text(error));
            }
            d->toast(DownloadMessageKind::Success);
            return d->call.resolve(nullptr);
        }
        d->discard();
        if (stage == Stage::Request || d->failed_status) d->toast(DownloadMessageKind::Failure);
        if (stage == Stage::Body) return d->call.reject("Failed to get chunk: " + result.error());
        d->call.reject(result.error());
    };
    platform::http_get(url->text, std::move(handlers));
}

}  // namespace quab
