#include "platform/net/http_client.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/net/curl_library.h"
#include "platform/policy/url.h"

namespace platform {

namespace {

constexpr int max_redirects = 10;

// Only reached once http_get has found the library loaded.
const CurlLibrary& curl() { return *curl_library(); }
constexpr const char* ca_bundle = "/etc/ssl/certs/ca-certificates.crt";

std::optional<std::string> proxy_variable(const char* lower, const char* upper) {
    for (const char* name : {lower, upper}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::string(value);
    }
    return std::nullopt;
}

// The proxy variables as they were when the download was asked for. Resolved here
// rather than by curl, which ignores an upper-case HTTP_PROXY.
struct ProxyEnvironment {
    std::optional<std::string> http = proxy_variable("http_proxy", "HTTP_PROXY");
    std::optional<std::string> https = proxy_variable("https_proxy", "HTTPS_PROXY");
    std::optional<std::string> all = proxy_variable("all_proxy", "ALL_PROXY");
    std::string no_proxy = proxy_variable("no_proxy", "NO_PROXY").value_or("");

    // "" tells curl to use no proxy and not to look at the environment itself.
    std::string for_url(std::string_view url) const {
        std::size_t end = url.find("://");
        std::string scheme = ascii_lower(end == std::string_view::npos ? "http" : url.substr(0, end));  // curl's guess
        const auto& specific = scheme == "https" ? https : scheme == "http" ? http : std::nullopt;
        return specific.value_or(all.value_or(""));
    }
};

struct Transfer {
    std::string url;
    HttpHandlers handlers;
    ProxyEnvironment proxies;

    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    int redirects = 0;
    std::string location;     // of the header block being read
    std::string redirect_to;  // set while the current response is a redirect to follow
    bool responded = false;   // on_response has been called
    std::optional<std::string> handler_error;

    ~Transfer() {
        if (easy != nullptr) curl().easy_cleanup(easy);
        curl().slist_free_all(headers);
    }

    bool respond(long status) {
        responded = true;
        if (!handlers.on_response) return true;
        Result<void> result = handlers.on_response(status);
        if (!result) handler_error = std::move(result.error());
        return result.ok();
    }

    long status() const {
        long code = 0;
        curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }
};

std::string curl_text(CURLcode code, const char* detail) {
    std::string text = curl().easy_strerror(code);
    std::string_view more(detail);
    while (!more.empty() && (more.back() == '\n' || more.back() == '\r')) more.remove_suffix(1);
    if (!more.empty()) {
        text += ": ";
        text += more;
    }
    return text;
}

// The target of a redirect, resolved against the address that answered it;
// nothing when it does not parse (the response is then taken as final).
std::optional<std::string> resolve(CURL* easy, const std::string& location) {
    char* base = nullptr;
    curl().easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &base);
    CURLU* url = curl().url();
    std::optional<std::string> target;
    // Other schemes must resolve too, so that they fail as unsupported on the next hop.
    unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE;
    char* text = nullptr;
    if (url != nullptr && base != nullptr && curl().url_set(url, CURLUPART_URL, base, flags) == CURLUE_OK &&
        curl().url_set(url, CURLUPART_URL, location.c_str(), flags) == CURLUE_OK &&
        curl().url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) {
        target = text;
    }
    curl().free(text);
    curl().url_cleanup(url);
    return target;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && ascii_lower(text.substr(0, prefix.size())) == prefix;
}

std::string_view header_value(std::string_view line) {
    line.remove_prefix(line.find(':') + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    return line;
}

// Headers of every response pass here, redirects and 1xx included; the end of a
// block (its empty line) tells whether this response is the final one.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t length = size * count;
    if (transfer.responded || !transfer.redirect_to.empty()) return length;  // trailers, or a redirect's rest
    std::string_view line(data, length);
    if (transfer.location.empty() && starts_with_ignoring_case(line, "location:")) {
        transfer.location = header_value(line);
    }
    if (line != "\r\n" && line != "\n") return length;
    std::string location = std::move(transfer.location);
    transfer.location.clear();
    long status = transfer.status();
    if (status < 200) return length;  // informational: the real response follows
    if (status >= 300 && status < 400 && !location.empty()) {
        if (auto target = resolve(transfer.easy, location)) {
            transfer.redirect_to = std::move(*target);
            return length;
        }
    }
    return transfer.respond(status) ? length : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t length = size * count;
    if (!transfer.redirect_to.empty()) return length;  // a redirect's own body is of no use
    if (!transfer.responded && !transfer.respond(transfer.status())) return 0;
    if (length == 0 || !transfer.handlers.on_chunk) return length;
    Result<void> result = transfer.handlers.on_chunk(std::string_view(data, length));
    if (result) return length;
    transfer.handler_error = std::move(result.error());
    return 0;  // curl aborts with a write error
}

// Points the handle at transfer.url; the rest of its settings stay across redirects.
void aim(Transfer& transfer) {
    transfer.error[0] = '\0';
    transfer.redirect_to.clear();
    transfer.location.clear();
    curl().easy_setopt(transfer.easy, CURLOPT_URL, transfer.url.c_str());
    std::string proxy = transfer.proxies.for_url(transfer.url);
    curl().easy_setopt(transfer.easy, CURLOPT_PROXY, proxy.c_str());  // curl copies option strings
}

bool configure(Transfer& transfer) {
    transfer.easy = curl().easy_init();
    if (transfer.easy == nullptr) return false;
    CURL* easy = transfer.easy;
    transfer.headers = curl().slist_append(nullptr, "Accept: */*");
    curl().easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
    curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, not by curl, so each hop gets the proxy of its own scheme.
    curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl().easy_setopt(easy, CURLOPT_NOPROXY, transfer.proxies.no_proxy.c_str());
    curl().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (::access(ca_bundle, R_OK) == 0) curl().easy_setopt(easy, CURLOPT_CAINFO, ca_bundle);
    curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error);
    curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl().easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl().easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    aim(transfer);
    return true;
}

void finish(Transfer& transfer, Result<void> result, HttpHandlers::Stage stage) {
    if (transfer.handlers.on_done) transfer.handlers.on_done(std::move(result), stage);
}

// One thread drives every transfer through one multi handle; others only queue.
class Worker {
public:
    static Worker& instance() {
        // Never destroyed: transfers may still run while the process exits.
        static Worker* worker = new Worker;
        return *worker;
    }

    void submit(std::unique_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(std::move(transfer));
        }
        curl().multi_wakeup(multi_);
    }

private:
    Worker() {
        curl().global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl().multi_init();
        std::thread([this] { run(); }).detach();
    }

    [[noreturn]] void run() {
        while (true) {
            start_incoming();
            int running = 0;
            curl().multi_perform(multi_, &running);
            collect_finished();
            // Returns early for socket activity, curl's own timers and wake-ups.
            curl().multi_poll(multi_, nullptr, 0, 60'000, nullptr);
        }
    }

    void start_incoming() {
        std::vector<std::unique_ptr<Transfer>> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(incoming_);
        }
        for (auto& transfer : batch) {
            if (!configure(*transfer)) {
                finish(*transfer, fail(curl().easy_strerror(CURLE_FAILED_INIT)), HttpHandlers::Stage::Request);
                continue;
            }
            add(std::move(transfer));
        }
    }

    void add(std::unique_ptr<Transfer> transfer) {
        CURLMcode code = curl().multi_add_handle(multi_, transfer->easy);
        if (code != CURLM_OK) {
            finish(*transfer, fail(curl().multi_strerror(code)), HttpHandlers::Stage::Request);
            return;
        }
        CURL* easy = transfer->easy;
        active_.emplace(easy, std::move(transfer));
    }

    void collect_finished() {
        int left = 0;
        while (CURLMsg* message = curl().multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            CURLcode code = message->data.result;
            curl().multi_remove_handle(multi_, easy);
            auto node = active_.extract(easy);
            if (node.empty()) continue;
            std::unique_ptr<Transfer> transfer = std::move(node.mapped());
            if (code == CURLE_OK && !transfer->redirect_to.empty()) follow(std::move(transfer));
            else complete(*transfer, code);
        }
    }

    void follow(std::unique_ptr<Transfer> transfer) {
        if (transfer->redirects == max_redirects) {
            std::string text = curl().easy_strerror(CURLE_TOO_MANY_REDIRECTS);
            text += ": Maximum (" + std::to_string(max_redirects) + ") redirects followed";
            finish(*transfer, fail(std::move(text)), HttpHandlers::Stage::Request);
            return;
        }
        transfer->url = std::move(transfer->redirect_to);
        ++transfer->redirects;
        aim(*transfer);
        add(std::move(transfer));
    }

    static void complete(Transfer& transfer, CURLcode code) {
        using Stage = HttpHandlers::Stage;
        if (transfer.handler_error) return finish(transfer, fail(*transfer.handler_error), Stage::Handler);
        if (code != CURLE_OK) {
            return finish(transfer, fail(curl_text(code, transfer.error)),
                          transfer.responded ? Stage::Body : Stage::Request);
        }
        // Only reached if curl ended a response without passing its header block.
        if (!transfer.responded && !transfer.respond(transfer.status())) {
            return finish(transfer, fail(*transfer.handler_error), Stage::Handler);
        }
        finish(transfer, {}, Stage::Body);
    }

    CURLM* multi_ = nullptr;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Transfer>> incoming_;              // guarded by mutex_
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> active_;  // worker thread only
};

}  // namespace

Result<void> http_get(std::string url, HttpHandlers handlers) {
    if (const auto& library = curl_library(); !library) return fail(library.error());
    auto transfer = std::make_unique<Transfer>();
    transfer->url = std::move(url);
    transfer->handlers = std::move(handlers);
    Worker::instance().submit(std::move(transfer));
    return {};
}

}  // namespace platform
