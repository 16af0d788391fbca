/*
 * Starts the application: adjusts the environment, parses the two embedded configurations,
 * registers services and handlers on a builder, creates the application context on a separate
 * thread, then builds and runs the application. Values needed by the handlers are copied out of
 * the configuration before it is moved into the setup inputs. Failures along the way end the
 * process with a message on stderr: status 101 for configuration and context, 1 for a failed
 * build.
 */
#include "src/lib.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "src/app/config.h"
#include "src/app/invoke/dispatch.h"
#include "src/app/second_launch.h"
#include "src/app/setup.h"
#include "src/app/window_events.h"
#include "context/app_context.h"
#include "context/deliverable.h"
#include "src/env_rules.h"
#include "platform/gtk/app.h"
#include "platform/core/framework_config.h"
#include "platform/services/services.h"
#include "platform/services/single_instance.h"
#include "platform/services/window_state.h"

namespace quab {

namespace {

constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

// Ends the process at once, abnormally, with the message.
[[noreturn]] void stop(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    // _Exit runs no destructors or exit handlers and need not flush streams, so the message is
    // flushed first.
    std::fflush(stderr);
    std::_Exit(101);
}

void on_run_event(platform::App&, const platform::RunEvent&) {}

// Carries the assets to the thread and brings back either a context or a failure text. It has no
// lock: the creator touches it again only after the join.
struct ContextThread {
    AssetTable assets;
    std::optional<AppContext> context;
    std::string failure;
};

void* create_context(void* data) {
    auto* job = static_cast<ContextThread*>(data);
    // An exception must not leave a pthread start routine, so its text is handed back instead.
    try {
        job->context = build_app_context(std::move(job->assets));
    } catch (const std::exception& e) {
        job->failure = e.what();
    }
    return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack, and waits for it.
AppContext build_context_on_thread(AssetTable assets) {
    // Lives on the caller's stack, which is sound because pthread_join returns before this
    // function does.
    ContextThread job{std::move(assets), std::nullopt, ""};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_thread_stack);
    pthread_t thread;
    if (int error = pthread_create(&thread, &attributes, create_context, &job))
        stop("unable to create thread with 8MiB stack: " + std::string(std::strerror(error)));
    pthread_attr_destroy(&attributes);
    pthread_setname_np(thread, "quab-context");
    pthread_join(thread, nullptr);
    // An empty context is the sign of failure; this relies on create_context setting it only when
    // build_app_context returns.
    if (!job.context) {
        std::fprintf(stderr, "[Quab] Creating the generated application context failed: %s\n", job.failure.c_str());
        std::exit(101);
    }
    return std::move(*job.context);
}

}  // namespace

void run() { run_app(); }

void run_app() {
    // Both rules run first, since GTK and WebKit read these variables as they start, and changing
    // the environment is not safe while other threads read it.
    bool wayland_forced = apply_display_rule(process_environment());
    apply_webkit_rule(process_environment());

    auto config = read_quab_config(deliverable::site_config_text());
    if (!config) stop("Failed to parse quab config: " + config.error().text());
    auto settings = platform::read_framework_config(deliverable::framework_settings_text());
    if (!settings) stop("Failed to parse framework settings: " + settings.error());

    platform::AppBuilder builder;

    // Must precede front(), which is undefined on an empty list.
    if (config->windows.empty()) stop("quab.json must define at least one window configuration");
    const WindowConfig& first = config->windows.front();
    bool tray = config->system_tray.linux;
    bool hide_on_close = first.hide_on_close;
    std::string shortcut = first.activation_shortcut;
    bool fullscreen = first.fullscreen;
    // Starting hidden needs a tray: start_to_tray without one is ignored, so the window isn't left
    // with no icon to bring it back.
    bool tray_start_hidden = first.start_to_tray && tray;
    bool multi_instance = config->multi_instance;
    bool multi_window = config->multi_window;

    namespace flags = platform::state_flags;
    // With fullscreen configured only that flag is tracked; size and position are left out.
    // Otherwise size, position, maximized and decorations are.
    builder
        .service(platform::window_state_service(
            fullscreen ? flags::fullscreen : flags::size | flags::position | flags::maximized | flags::decorations))
        .service(platform::oauth_service())
        .service(platform::http_service())
        .service(platform::shell_service())
        .service(platform::notification_service())
        .service(platform::opener_service(true));
    // With multi_instance set the service is not registered, so handle_second_launch is not
    // connected.
    if (!multi_instance)
        builder.service(platform::single_instance_service(
            [multi_window](platform::App& app, const std::vector<std::string>& args, const std::string& cwd) {
                handle_second_launch(multi_window, app, args, cwd);
            }));

    builder.command_handler(dispatch_page_command);
    // The initializers follow the member order of SetupInputs; four are neighbouring bools, so a
    // swap would still compile. From here on settings and config are moved from and must not be
    // read.
    SetupInputs inputs{std::move(*settings), std::move(*config), shortcut,         tray,
                       fullscreen,           multi_window,       tray_start_hidden};
    builder.setup([inputs = std::move(inputs)](platform::App& app) { return setup_app(app, inputs); });
    builder.on_window_event([hide_on_close](platform::Window& window, platform::WindowEvent& event) {
        handle_window_event(hide_on_close, window, event);
    });

    AppContext context = build_context_on_thread(make_asset_table());

    auto app = builder.build(std::move(context));
    if (!app) {
        std::string error = app.error();
        // Names the forced back-end in the error, since the user did not set GDK_BACKEND and could
        // not otherwise tell.
        if (wayland_forced)
            error += "; GDK_BACKEND was set to wayland because WAYLAND_DISPLAY is set and DISPLAY is not";
        std::fprintf(stderr, "[Quab] A fatal error occurred while building the application: %s\n", error.c_str());
        std::exit(1);
    }
    app->run(on_run_event);
}

}  // namespace quab
