// Streaming HTTP GET for downloads, independent of the webview.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform {

struct HttpHandlers {
    // What had failed when a transfer ends in an error.
    enum class Stage {
        Request,  // no final response: connect, TLS, proxy, redirects, unsupported scheme
        Body,     // the body could not be read after the final response arrived
        Handler,  // a handler returned an error
    };

    // Once, when the final response's headers are in (after redirects), before any
    // body byte. An error aborts the transfer with that text.
    std::function<Result<void>(long status)> on_response;
    // Each body chunk as it arrives, in order. An error aborts the transfer.
    std::function<Result<void>(std::string_view chunk)> on_chunk;
    // Exactly once, last: ok (the stage is then Body), or the failure and its stage.
    std::function<void(Result<void>, Stage)> on_done;
};

// Starts a GET and returns at once; the handlers run on the one HTTP worker thread,
// so a handler that blocks holds up every other transfer. The client library is loaded by
// the first call; when it cannot be, the error is the loader's and no handler runs.
//
// Client defaults: Accept "*/*"; proxies from http_proxy/HTTP_PROXY (http),
// https_proxy/HTTPS_PROXY (https), then all_proxy/ALL_PROXY, with no_proxy/NO_PROXY,
// read when this is called; redirects followed up to 10; certificates verified
// against the system's CA bundle; no overall time-out; http and https only.
// Failure texts are curl's: "<error>: <detail>".
Result<void> http_get(std::string url, HttpHandlers handlers);

}  // namespace platform
