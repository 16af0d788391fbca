// The page bridge: each page call is one promise on the page and exactly one reply here.
#include "platform/policy/acl.h"
#include "platform/gtk/internal.h"
#include "platform/async/main_thread.h"
#include "platform/policy/page_message.h"

namespace platform {

namespace {

constexpr const char* handler_name = "quab";

// The text as UTF-8 that the page can take: a lone surrogate and every invalid sequence become U+FFFD.
std::string valid_utf8(const std::string& raw) {
    std::string text = replace_lone_surrogates(raw);
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out = valid;
    g_free(valid);
    return out;
}

// A result as a value of the page's context, its text valid UTF-8. Plain values are made directly: the reply is
// serialized for the web process, and a primitive costs a fraction of an object there.
JSCValue* page_value(JSCContext* context, const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return jsc_value_new_null(context);
        case nlohmann::json::value_t::boolean: return jsc_value_new_boolean(context, value.get<bool>());
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float: return jsc_value_new_number(context, value.get<double>());
        case nlohmann::json::value_t::string:
            return jsc_value_new_string(context, value.get_ref<const std::string&>().c_str());
        default: {
            std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            return jsc_value_new_from_json(context, text.c_str());
        }
    }
}

// How a call came and so how it is answered. The page API script posts its calls as JSON text and
// takes the result as the promise's value or the failure text as its error's message: the reply is
// serialized for the web process, and a primitive costs a fraction of an object there. A message
// posted as an object (no page API script does) gets the object {ok, value}.
enum class Form { text, object };

// Settles the page's promise; main thread.
void answer(WebKitScriptMessageReply* reply, JSCContext* context, Form form, bool ok, nlohmann::json value) {
    if (value.is_string()) value = valid_utf8(value.get<std::string>());
    if (form == Form::object) {
        nlohmann::json envelope = {{"ok", ok}, {"value", std::move(value)}};
        std::string text = envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        JSCValue* answer = jsc_value_new_from_json(context, text.c_str());
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
        return;
    }
    if (!ok) {
        std::string text = value.is_string() ? value.get<std::string>()
                                             : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        webkit_script_message_reply_return_error_message(reply, text.c_str());
        return;
    }
    JSCValue* result = page_value(context, value);
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
}

// Settles a page's promise through the webview's reply object: at once on the main thread, and
// from other threads (the task commands) by posting there.
class ScriptReply final : public Responder {
public:
    ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context, Form form)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))), form_(form) {}

    ~ScriptReply() override {
        // Both belong to the main thread.
        auto release = [reply = reply_, context = context_] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        };
        if (is_main_thread()) release();
        else post_to_main(release);
    }

    void settle(bool ok, nlohmann::json value) override {
        if (is_main_thread()) return answer(reply_, context_, form_, ok, std::move(value));
        auto* reply = webkit_script_message_reply_ref(reply_);
        auto* context = JSC_CONTEXT(g_object_ref(context_));
        post_to_main([reply, context, form = form_, ok, value = std::move(value)]() mutable {
            answer(reply, context, form, ok, std::move(value));
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    Form form_;
};

struct BridgeData {
    std::weak_ptr<AppState> app;
    std::weak_ptr<WindowImpl> window;
};

std::string origin_of(const Url& url) {
    return url.scheme + "://" + url.host + (url.port ? ":" + std::to_string(*url.port) : "");
}

void dispatch(const std::shared_ptr<AppState>& app, const std::shared_ptr<WindowImpl>& window, PageMessage message,
              std::shared_ptr<Responder> responder) {
    const std::string name = message.name;
    Invocation call(App(app), Window(window->label, window), name, std::move(message.args), std::move(responder));

    // Only the top frame's page API script knows the token: a child frame's call is no call of the top page.
    if (window->bridge_token.empty() || message.token != window->bridge_token) {
        call.reject(acl_refusal(name));
        return;
    }
    if (!is_service_command(name)) {
        // A name the handler does not take is left unanswered: the call then rejects as not found.
        if (app->command_handler) app->command_handler(call);
        return;
    }

    const char* current = webkit_web_view_get_uri(window->webview);
    auto page = parse_url(current ? current : "");
    CallOrigin origin;
    origin.local = page && page->scheme == app_scheme;
    if (page && !origin.local) origin.page = *page;
    // The page's own view of its address must agree with the webview's, or a navigation raced the call.
    auto claimed = parse_url(message.href);
    if (!page || !claimed || origin_of(*claimed) != origin_of(*page)) {
        call.reject(acl_refusal(name));
        return;
    }
    auto granted = check_command(app->context.authority, name, window->label, window->label, origin);
    if (!granted) {
        call.reject(granted.error());
        return;
    }
    std::string_view rest = std::string_view(name).substr(7);  // after "plugin:"
    auto bar = rest.find('|');
    if (bar == std::string_view::npos) return;
    std::string_view service_name = rest.substr(0, bar);
    std::string_view command = rest.substr(bar + 1);
    App handle(app);
    for (auto& service : app->services)
        if (service.name == service_name && service.command) {
            service.command(handle, command, call);
            return;
        }
}

void on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* bridge = static_cast<BridgeData*>(data);
    auto app = bridge->app.lock();
    auto window = bridge->window.lock();
    Form form = jsc_value_is_string(value) ? Form::text : Form::object;
    auto responder = std::make_shared<ScriptReply>(reply, jsc_value_get_context(value), form);
    // JSON text keeps every string whole: JSON.stringify writes a lone surrogate as an escape, where
    // the conversion of a script string to UTF-8 would end the string at it.
    char* text = form == Form::text ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    auto message = decode_page_message(text ? text : "");
    g_free(text);
    if (!app || !window || !window->webview || !message) {
        responder->settle(false, "invalid page call");
        return;
    }
    dispatch(app, window, std::move(*message), std::move(responder));
}

gboolean on_script_message_with_reply(WebKitUserContentManager* content, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer data) {
    on_script_message(content, value, reply, data);
    return TRUE;
}

void free_bridge(gpointer data, GClosure*) { delete static_cast<BridgeData*>(data); }

}  // namespace

void attach_bridge(const std::shared_ptr<AppState>& app, const std::shared_ptr<WindowImpl>& window,
                   WebKitUserContentManager* content) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name, nullptr);
    g_signal_connect_data(content, "script-message-with-reply-received::quab", G_CALLBACK(on_script_message_with_reply),
                          new BridgeData{app, window}, free_bridge, GConnectFlags(0));
}

std::vector<std::string> document_start_scripts(const AppState& app, const WindowImpl& window,
                                                const std::vector<std::string>& program_scripts) {
    std::vector<std::string> sources;
    const auto& scripts = app.context.page_api_scripts;
    if (app.context.config.page_bridge_global && !scripts.empty()) {
        // One script where a document would otherwise start nine: each part keeps the scope of its
        // own, and none of them throws. The core script is a function of the webview's token and label.
        std::string api = std::string(scripts.front()) + "(" + nlohmann::json(window.bridge_token).dump() + ", " +
                          nlohmann::json(window.label).dump() + ");";
        for (std::size_t i = 1; i < scripts.size(); ++i) api.append("\n").append(scripts[i]);
        for (const auto& service : app.services)
            if (!service.page_script.empty()) api.append("\n").append(service.page_script);
        sources.push_back(std::move(api));
    }
    sources.insert(sources.end(), program_scripts.begin(), program_scripts.end());
    return sources;
}

}  // namespace platform
