// App-local content: quab://localhost/<path> serves the asset table.
#include "platform/gtk/internal.h"

namespace platform {

namespace {

// Goes by the suffix alone and is case-sensitive: "/app.js" is text/javascript, but "/LOGO.PNG"
// falls through to application/octet-stream. The length check keeps the subtraction from wrapping
// on short paths.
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

void finish(WebKitURISchemeRequest* request, std::string bytes, int status, const char* mime_type) {
    // The bytes move to the heap first, because the GBytes points into this string without
    // copying. The string is deleted with the last reference to the body, which may be after this
    // function returns.
    auto* copy = new std::string(std::move(bytes));
    GBytes* body = g_bytes_new_with_free_func(
        copy->data(), copy->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, copy);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, guint(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, mime_type);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<std::weak_ptr<AppState>*>(data);
    // Once the application is gone, the request still gets an answer, the same 404 as for an
    // unknown path.
    auto state = app->lock();
    const char* requested = webkit_uri_scheme_request_get_path(request);
    std::string path = requested && *requested ? requested : "/";
    auto bytes = state ? state->context.assets.get(path) : std::nullopt;
    // An unknown path is a plain answer that holds nothing of the address: an error text would be
    // shown as markup on the webview's error page.
    if (!bytes) return finish(request, "Not Found", 404, "text/plain");
    finish(request, std::move(*bytes), 200, mime_type_of(path));
}

}  // namespace

// Both "a/b.html" and "//a/b.html" end up as a/b.html below localhost, since all leading slashes
// are dropped; an empty path gives the root.
std::string app_location_url(const std::string& path) {
    if (parse_url(path)) return path;  // an absolute address stays as it is
    std::string rest = path;
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    return std::string(app_scheme) + "://localhost/" + rest;
}

void register_app_scheme(const std::shared_ptr<AppState>& app, WebKitWebContext* context) {
    // The registration owns this heap copy and deletes it through the callback. It is weak so that
    // the web context does not keep the application alive.
    webkit_web_context_register_uri_scheme(context, app_scheme, serve, new std::weak_ptr<AppState>(app),
                                           [](gpointer p) { delete static_cast<std::weak_ptr<AppState>*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // WebKit then treats pages of this scheme as secure content, and the next call lets
    // cross-origin requests to it use CORS.
    webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme);
}

}  // namespace platform
