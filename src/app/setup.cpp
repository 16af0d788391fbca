/*
 * Brings the app up in a fixed order: shared state, main window, tray, activation shortcut, and
 * last the task that reveals the window. A failed window or tray ends setup with an error, whereas
 * a shortcut that cannot be parsed, registered or bound is only reported on stderr. The tray and
 * shortcut callbacks and the reveal task take copies of the settings they need, because they can
 * run after the setup inputs are gone.
 */
#include "src/app/setup.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "src/app/shortcut.h"
#include "src/app/state.h"
#include "src/app/tray.h"
#include "src/app/window_builder.h"
#include "src/app/window_events.h"
#include "src/app/window_labels.h"
#include "platform/services/global_shortcut.h"
#include "platform/async/runtime.h"
#include "platform/services/tray.h"

namespace quab {

namespace {

// The configured image, else the default window icon; a file that does not load falls back quietly.
std::optional<platform::Image> tray_icon(platform::App& app, const std::string& path) {
    if (!path.empty())
        if (auto image = platform::load_image(path)) return std::move(*image);
    if (auto icon = app.default_window_icon()) return platform::image_of(*icon);
    // With no image from either source, setup_tray logs a line and still builds the tray.
    return std::nullopt;
}

platform::Result<void> setup_tray(platform::App& app, const SetupInputs& in) {
    // Even with the tray turned off, the declared one has to be removed, or it would stay visible.
    if (!in.tray) {
        app.remove_tray(declared_tray_id);
        return {};
    }
    // Built before the declared tray is removed, so a menu error returns with that tray still in
    // place.
    auto menu = build_tray_menu(in.multi_window);
    if (!menu) return platform::Err{menu.error()};
    // The declared tray goes only now, so there is never a moment with neither tray.
    app.remove_tray(declared_tray_id);
    // A local copy for the two callbacks to capture by value; capturing `in` would tie them to a
    // reference that is only good during setup.
    bool fullscreen = in.fullscreen;
    platform::TrayBuilder tray;
    tray.menu(std::move(*menu))
        .on_menu_event(
            [fullscreen](platform::App& app, const std::string& id) { handle_tray_menu_event(fullscreen, app, id); })
        .on_tray_icon_event([fullscreen](platform::App& app, const platform::TrayIconEvent& event) {
            handle_tray_icon_event(fullscreen, app, event);
        });
    if (auto icon = tray_icon(app, in.app_config.system_tray_path)) tray.icon(std::move(*icon));
    else std::fprintf(stderr, "[Quab] No tray icon available; tray will build without an icon.\n");
    auto built = tray.build(app);
    if (!built) return platform::Err{built.error()};
    return {};
}

void setup_activation_shortcut(platform::App& app, const SetupInputs& in) {
    const std::string& text = in.activation_shortcut;
    // An empty text means no shortcut is configured, which is not an error and is not logged.
    if (text.empty()) return;
    auto shortcut = parse_shortcut(text);
    if (!shortcut) {
        std::fprintf(stderr, "[Quab] Invalid activation shortcut '%s': %s\n", text.c_str(), shortcut.error().c_str());
        return;
    }
    // Held by shared pointer so that copies of the callback work on one and the same record, which
    // starts at the current time.
    auto last_trigger = std::make_shared<LastTrigger>(std::chrono::steady_clock::now());
    bool fullscreen = in.fullscreen;
    // The callback gets the configured shortcut as its own copy and passes it on along with the
    // one that fired, so the handler can compare them.
    auto service = platform::global_shortcut_service(
        [last_trigger, configured = *shortcut, fullscreen](platform::App& app, const platform::Shortcut& fired,
                                                           platform::ShortcutState state) {
            handle_activation_shortcut(last_trigger, configured, fullscreen, app, fired, state);
        });
    if (auto added = app.add_service(std::move(service)); !added) {
        std::fprintf(stderr, "[Quab] Failed to register global shortcut plugin '%s': %s; continuing without it.\n",
                     text.c_str(), added.error().c_str());
        return;
    }
    // Binding comes after the service has been added and is skipped when that failed. A failed
    // bind is logged and setup goes on.
    if (auto bound = platform::register_shortcut(app, *shortcut); !bound)
        std::fprintf(stderr, "[Quab] Failed to bind global shortcut '%s': %s\n", text.c_str(), bound.error().c_str());
}

}  // namespace

platform::Result<void> setup_app(platform::App& app, const SetupInputs& in) {
    // Put in place before the first window is built, so the state already exists for whatever the
    // later steps start.
    app.emplace_state<MultiWindowState>(in.framework_config, in.app_config);

    auto main = build_window_from_config(app, in.app_config, in.framework_config, main_window_label);
    if (!main) return platform::fail(main.error().text);

    if (auto tray = setup_tray(app, in); !tray) return tray;

    setup_activation_shortcut(app, in);

    // When the app is to start hidden in the tray, no reveal task is spawned. Otherwise the task
    // gets its own copies of the window and the flag, since it may run after this function has
    // returned.
    if (!in.tray_start_hidden) {
        platform::Window window = *main;
        bool fullscreen = in.fullscreen;
        platform::spawn([window, fullscreen] { reveal_main_window_task(window, fullscreen); });
    }
    return {};
}

}  // namespace quab
