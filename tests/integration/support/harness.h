// In-process integration tests: one real application with real windows and webviews, driven
// from the test by iterating the GTK main loop.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "src/app/config.h"
#include "platform/gtk/app.h"
#include "platform/core/framework_config.h"
#include "platform/gtk/window.h"

namespace quab_test {

using namespace std::chrono_literals;

// The application under test, built once, assembled as the program assembles it (services,
// command handler, window-event hook) but without its setup hook.
platform::App& app();

// Adds a document to the app's asset table, Brotli-compressed as the build stores its assets; a window
// whose configured URL is this path (without the leading slash) starts on it, at the local origin.
// Only before app() is first called (a namespace-scope initializer does); afterwards it throws.
bool add_app_asset(std::string path, const std::string& document);

// The fixture deliverable's configuration with the start URL replaced.
quab::QuabConfig config_for(const std::string& url);
const platform::FrameworkConfig& framework_settings();

// The user's directories of this test process.
std::string config_home();
std::string download_dir();

// Iterates the main loop until done() holds or the time is up; returns done().
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s);
void run_for(std::chrono::milliseconds duration);

// Evaluates a script (an expression) in the window's page and returns its JSON value.
platform::Result<nlohmann::json> eval(platform::Window& window, const std::string& script,
                                      std::chrono::milliseconds timeout = 10s);
// Runs an async function body in the page (may `await`) and returns what it returns.
platform::Result<nlohmann::json> run_async(platform::Window& window, const std::string& body,
                                           std::chrono::milliseconds timeout = 15s);

// Calls pageBridge.invoke in the page once per [name, args] pair of calls, one after the other, and
// returns one {"ok": settled with a value, "value": that value or the rejection} per call.
platform::Result<nlohmann::json> invoke_each(platform::Window& window, const nlohmann::json& calls);
// The same with the calls written as a script expression, for arguments that JSON text cannot hold.
platform::Result<nlohmann::json> invoke_each_written(platform::Window& window, const std::string& calls);

// Builds a shown window with this label on url, waits until its document has loaded.
platform::Window open_window(const std::string& label, const std::string& url);
// Waits until the page has run its DOMContentLoaded handlers.
bool wait_loaded(platform::Window& window);
// Closes every window the test opened.
void close_all_windows();

}  // namespace quab_test
