// App-local content: quab://localhost/<path> serves the asset table.
#include "platform/internal.h"

namespace platform {

namespace {

// Matches the end of the path with case respected, so "a.css" is "text/css" while "a.CSS" falls
// through to the generic binary type.
const char* mime_type_of(std::string_view path) {
    auto ends = [&](std::string_view suffix) {
        return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
    };
    if (ends(".html") || ends(".htm")) return "text/html";
    if (ends(".js") || ends(".mjs")) return "text/javascript";
    if (ends(".css")) return "text/css";
    if (ends(".json")) return "application/json";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".png")) return "image/png";
    return "application/octet-stream";
}

// Answers one request, finishing it with either an error or a stream. Once the application state
// is gone, the lock yields null and the answer is the same "not found" as for an unknown path.
void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<std::weak_ptr<AppState>*>(data);
    auto state = app->lock();
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty()) path = "/";
    auto bytes = state ? state->context.assets.get(path) : std::nullopt;
    if (!bytes) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s not found", path.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // WebKit reads the stream after this function returns, so the bytes move to a heap string that
    // the GBytes deletes with its last reference.
    auto* copy = new std::string(std::move(*bytes));
    GBytes* body = g_bytes_new_with_free_func(copy->data(), copy->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, copy);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    webkit_uri_scheme_request_finish(request, stream, gint64(g_bytes_get_size(body)), mime_type_of(path));
    // The request keeps the stream and the stream keeps the bytes; these calls drop just the local
    // references.
    g_object_unref(stream);
    g_bytes_unref(body);
}

}  // namespace

std::string app_location_url(const std::string& path) {
    if (parse_url(path)) return path;  // an absolute address stays as it is
    std::string rest = path;
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    return std::string(app_scheme) + "://localhost/" + rest;
}

void register_app_scheme(const std::shared_ptr<AppState>& app, WebKitWebContext* context) {
    // The handler gets a weak pointer, so the registration does not keep the state alive; the last
    // argument frees that pointer.
    webkit_web_context_register_uri_scheme(
        context, app_scheme, serve, new std::weak_ptr<AppState>(app),
        [](gpointer p) { delete static_cast<std::weak_ptr<AppState>*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme);
}

}  // namespace platform
