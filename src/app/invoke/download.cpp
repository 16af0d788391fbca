/*
 * Downloads a URL into the download directory and settles the page's call when the transfer ends.
 * download_file first checks the arguments, the window, the directory, the output path and the
 * URL, then starts a request whose three handlers share one Download record. The response handler
 * opens the sink, the chunk handler writes to it, and the done handler closes or discards it,
 * shows the closing toast and settles the call.
 */
#include "src/app/invoke/download.h"

#include "src/app/invoke/params.h"
#include "src/app/window_labels.h"
#include "src/page/toast.h"
#include "platform/net/http_client.h"
#include "platform/files/directories.h"
#include "platform/files/file_sink.h"
#include "platform/policy/url.h"
#include "src/util/download_message.h"
#include "src/util/file_names.h"
#include "src/util/os_error.h"
#include "src/util/text.h"

namespace quab {

namespace {

// What one running download holds; shared by the HTTP handlers, released when it ends.
struct Download {
    platform::Invocation call;
    platform::Window main;
    std::optional<std::string> language;
    // The output path, chosen before the request starts because both opening and closing the sink
    // need it.
    std::string target;
    platform::FileSink sink;
    // Set for a status of 400 or above, so that the done handler shows the failure toast for it
    // whatever the stage.
    bool failed_status = false;

    void toast(DownloadMessageKind kind) { show_toast(main, download_message(kind, language)); }
};

// The body goes into a file sink: nothing at a name is ever replaced or written through, and a
// download that ends early leaves nothing that looks complete.
platform::Result<void> create_target(Download& d) {
    // Runs only once a status below 400 has arrived, so a request that fails earlier creates no
    // file.
    auto sink = platform::open_file_sink(d.target, next_download_path);
    if (!sink) return platform::fail("Failed to create file: " + os_error_text(sink.error()));
    d.sink = std::move(*sink);
    return {};
}

}  // namespace

void download_file(platform::Invocation call) {
    auto params = read_arg<DownloadFileParams>(call.args(), call.command(), "params");
    if (!params) return call.reject(params.error());
    auto main = main_window(call.app());
    if (!main) return call.reject("Window not found");

    // Moves `call` into the record, so from here on the call must be settled through `d->call`.
    // The main window is looked up above, while `call` is still whole.
    auto d = std::make_shared<Download>(Download{std::move(call), *main, params->language});
    d->toast(DownloadMessageKind::Start);
    auto dir = platform::download_dir();
    if (!dir) return d->call.reject("Failed to get download dir: " + dir.error());
    // Only the name supplied by the page is sanitized; the directory is used as the platform gives
    // it.
    std::string joined = *dir + "/" + sanitize_file_name(params->filename);
    if (!is_valid_utf8(joined)) return d->call.reject("Invalid output path");
    d->target = unique_download_path(joined);
    auto url = platform::parse_url(params->url);
    if (!url) return d->call.reject("Invalid URL: " + url.error());

    // Each handler captures `d` by value, which keeps the call, the window and the sink alive
    // after this function returns and until the handlers are released.
    platform::HttpHandlers handlers;
    handlers.on_response = [d](long status) -> platform::Result<void> {
        // An error page is no download: nothing is saved under the requested name.
        if (status >= 400) {
            d->failed_status = true;
            return platform::fail("Download failed: the server answered with HTTP status " + std::to_string(status));
        }
        return create_target(*d);
    };
    handlers.on_chunk = [d](std::string_view chunk) -> platform::Result<void> {
        if (auto written = platform::write_to_sink(d->sink, chunk); !written)
            return platform::fail("Failed to write chunk: " + os_error_text(written.error()));
        return {};
    };
    handlers.on_done = [d](platform::Result<void> result, platform::HttpHandlers::Stage stage) {
        using Stage = platform::HttpHandlers::Stage;
        if (result) {
            // Success is reported only after the close, because finishing the file can still fail.
            // The error's `closing` flag picks the wording: a failed close reads as a write error,
            // otherwise as a failure to create the file.
            auto named = platform::close_file_sink(d->sink, d->target);
            if (!named) {
                const char* failed = named.error().closing ? "Failed to write chunk: " : "Failed to create file: ";
                return d->call.reject(failed + os_error_text(named.error().error));
            }
            d->toast(DownloadMessageKind::Success);
            return d->call.resolve(nullptr);
        }
        // Also reached when the sink was never opened, for example after a 404 answer.
        platform::discard_file_sink(d->sink);
        // The failure toast covers failed requests and error statuses; a transfer that breaks off
        // in the body only rejects the call, with its own prefix.
        if (stage == Stage::Request || d->failed_status) d->toast(DownloadMessageKind::Failure);
        if (stage == Stage::Body) return d->call.reject("Failed to get chunk: " + result.error());
        d->call.reject(result.error());
    };
    // `d` is still held here after the handlers have been moved away, so a request that cannot
    // start can be rejected through it.
    if (auto started = platform::http_get(url->text, std::move(handlers)); !started)
        d->call.reject("Failed to build client: " + started.error());
}

}  // namespace quab
