/*
 * Runs the application inside the test process and drives its pages from the test. app() builds
 * the application on first use from the fixture configuration and the assets registered by then,
 * and open_window() opens a page in it. eval() and run_async() hand a script to the page and wait
 * for a callback to fill a shared slot, while run_until() turns the default main context so that
 * events are handled during the wait. invoke_each() and invoke_each_written() rest on run_async().
 * Setup failures throw; a script that times out comes back as a failed result.
 */
#include "tests/integration/support/harness.h"

#include <deque>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <brotli/encode.h>
#include <glib.h>

#include "src/app/invoke/dispatch.h"
#include "src/app/state.h"
#include "src/app/window_builder.h"
#include "src/app/window_events.h"
#include "context/app_context.h"
#include "platform/services/services.h"
#include "platform/services/window_state.h"

namespace quab_test {

namespace {

// A file that cannot be opened throws, while an empty one gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Parsed on the first call and shared as const afterwards, so config_for() copies it before
// changing it. When parsing throws, the static stays unset and the next call tries again.
const quab::QuabConfig& fixture_config() {
    static const quab::QuabConfig config = [] {
        auto read = quab::read_quab_config(read_file(QUAB_FIXTURES_DIR "/deliverables/basic/quab.json"));
        if (!read) throw std::runtime_error(read.error().text());
        return *read;
    }();
    return config;
}

struct ExtraAssets {
    // A deque leaves its elements where they are when more are appended. In a vector, growth would
    // move the strings and leave earlier entries referring to freed memory.
    std::deque<std::string> texts;  // paths and compressed bytes; the table refers to them in place
    std::vector<platform::AssetEntry> entries;
    // Set by app() when it copies the entries into its table; a document added later would not
    // reach that table.
    bool taken = false;
};

// A function-local static exists from its first use, so a namespace-scope initializer in another
// source file can register assets whatever the order of static initialization.
ExtraAssets& extra_assets() {
    static ExtraAssets assets;
    return assets;
}

// The buffer starts at the worst-case length. size goes in as that capacity and comes back as the
// compressed length, to which the string is then cut.
std::string brotli(const std::string& document) {
    std::string out(BrotliEncoderMaxCompressedSize(document.size()), '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, 22, BROTLI_MODE_TEXT, document.size(),
                               reinterpret_cast<const uint8_t*>(document.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

}  // namespace

// The result is true whenever it returns, which lets a namespace-scope variable be initialized
// with the call.
bool add_app_asset(std::string path, const std::string& document) {
    auto& assets = extra_assets();
    if (assets.taken) throw std::runtime_error("add_app_asset after the application was built: " + path);
    const std::string& stored_path = assets.texts.emplace_back(std::move(path));
    const std::string& stored_bytes = assets.texts.emplace_back(brotli(document));
    assets.entries.push_back({stored_path, stored_bytes});
    return true;
}

const platform::FrameworkConfig& framework_settings() {
    static const platform::FrameworkConfig settings = [] {
        auto read = platform::read_framework_config(read_file(QUAB_FIXTURES_DIR "/deliverables/basic/framework.json"));
        if (!read) throw std::runtime_error(read.error());
        return *read;
    }();
    return settings;
}

quab::QuabConfig config_for(const std::string& url) {
    quab::QuabConfig config = fixture_config();
    // Only the first window's URL changes, and the fixture must list at least one window, since
    // front() on an empty list is undefined.
    config.windows.front().url = url;
    return config;
}

// GLib looks these directories up once and keeps them, so HOME and XDG_CONFIG_HOME must be set
// before the first call, as main() does.
std::string config_home() { return g_get_user_config_dir(); }
std::string download_dir() { return std::string(g_get_home_dir()) + "/Downloads"; }

platform::App& app() {
    // Held by a pointer that is not deleted, so the application is not torn down by static
    // destructors.
    static platform::App* instance = [] {
        platform::AppBuilder builder;
        builder.service(platform::window_state_service(23))
            .service(platform::oauth_service())
            .service(platform::http_service())
            .service(platform::shell_service())
            .service(platform::notification_service())
            .service(platform::opener_service(true))
            .command_handler(quab::dispatch_page_command)
            .on_window_event([](platform::Window& window, platform::WindowEvent& event) {
                quab::handle_window_event(false, window, event);
            });
        auto table = quab::make_asset_table();
        auto& extra = extra_assets();
        // Set before the build, so add_app_asset() throws from here on even if the build fails.
        extra.taken = true;
        table.assets.insert(table.assets.end(), extra.entries.begin(), extra.entries.end());
        auto built = builder.build(quab::build_app_context(std::move(table)));
        if (!built) throw std::runtime_error(built.error());
        auto* app = new platform::App(*built);
        // The state is in place before app() returns, and so before open_window() builds a window.
        app->emplace_state<quab::MultiWindowState>(framework_settings(), fixture_config());
        return app;
    }();
    return *instance;
}

// done() is tested before the clock, so a condition that already holds succeeds even with a zero
// timeout. The deadline is checked only between tests: a done() that blocks for 2 s can overrun it
// by about that much. Calls may nest, as wait_loaded() does through eval().
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // The iteration does not block. When it dispatched nothing, a 1 ms sleep keeps the loop
        // from spinning; the comma expression gives || a value, as g_usleep returns none.
        g_main_context_iteration(nullptr, FALSE) || (g_usleep(1000), true);
    }
    return true;
}

void run_for(std::chrono::milliseconds duration) {
    run_until([] { return false; }, duration);
}

namespace {
platform::Result<nlohmann::json> wait_result(std::shared_ptr<std::optional<platform::Result<nlohmann::json>>> slot,
                                             std::chrono::milliseconds timeout) {
    if (!run_until([&] { return slot->has_value(); }, timeout)) return platform::fail("timed out");
    return std::move(**slot);
}
}  // namespace

platform::Result<nlohmann::json> eval(platform::Window& window, const std::string& script,
                                      std::chrono::milliseconds timeout) {
    // The callback shares ownership of the slot, so an answer that comes after the timeout still
    // writes to live memory and not to a stack frame that has gone.
    auto slot = std::make_shared<std::optional<platform::Result<nlohmann::json>>>();
    window.evaluate(script, [slot](platform::Result<nlohmann::json> r) { *slot = std::move(r); });
    return wait_result(slot, timeout);
}

platform::Result<nlohmann::json> run_async(platform::Window& window, const std::string& body,
                                           std::chrono::milliseconds timeout) {
    auto slot = std::make_shared<std::optional<platform::Result<nlohmann::json>>>();
    window.call_async_function(body, [slot](platform::Result<nlohmann::json> r) { *slot = std::move(r); });
    return wait_result(slot, timeout);
}

// JSON text is also a valid script expression, so [["name", {"a": 1}]] can be placed in the script
// as it is.
platform::Result<nlohmann::json> invoke_each(platform::Window& window, const nlohmann::json& calls) {
    return invoke_each_written(window, calls.dump());
}

// Each call is awaited before the next starts, and a rejection is caught within its own round, so
// later calls still run and answers keep the order of the calls. The default timeout of
// run_async() covers the whole list, not each call.
platform::Result<nlohmann::json> invoke_each_written(platform::Window& window, const std::string& calls) {
    return run_async(window, "const calls = " + calls + R"(;
        const out = [];
        for (const [name, args] of calls) {
            try { out.push({ ok: true, value: await pageBridge.invoke(name, args) }); }
            catch (e) { out.push({ ok: false, value: e }); }
        }
        return out;)");
}

bool wait_loaded(platform::Window& window) {
    return run_until([&] {
        // A new webview shows about:blank until its first load commits.
        auto state = eval(window, "location.href !== 'about:blank' && document.readyState", 2s);
        return state && state->is_string() && *state == "complete";
    });
}

platform::Window open_window(const std::string& label, const std::string& url) {
    auto config = config_for(url);
    auto built = quab::build_window_from_config(app(), config, framework_settings(), label);
    if (!built) throw std::runtime_error(built.error().text);
    (void)built->show();
    if (!wait_loaded(*built)) throw std::runtime_error("page did not load: " + url);
    return *built;
}

// Iterates the main loop until no window is listed, for at most five seconds, so that the next
// test can start without leftovers.
void close_all_windows() {
    for (auto& window : app().windows()) (void)window.close();
    run_until([] { return app().windows().empty(); }, 5s);
}

}  // namespace quab_test
