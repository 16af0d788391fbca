/*
 * Looks up a page command by name in a constant table and runs its handler, which reads the
 * arguments, does the work and settles the call with null or an error message. Most handlers
 * finish before dispatch_page_command returns, while the download and the theme change are moved
 * into spawned tasks. A true result therefore means only that the name was known, not that the
 * command succeeded or has ended. The badge handlers share one callback that reaches the main
 * window and one helper that settles the call.
 */
#include "src/app/invoke/dispatch.h"

#include <algorithm>
#include <string_view>

#include "src/app/invoke/badge.h"
#include "src/app/invoke/download.h"
#include "src/app/invoke/params.h"
#include "src/app/window_labels.h"
#include "platform/services/notifications.h"
#include "platform/async/runtime.h"

namespace quab {

namespace {

// Settles the call with a command's result: null, or its failure text.
void answer(platform::Invocation& call, const platform::Result<void>& result) {
    if (result) call.resolve(nullptr);
    else call.reject(result.error());
}

// The callback holds `app` by reference, so it must not outlive the app; the handlers below use it
// up within their own call. The window is looked up each time the callback runs, and the outer
// nullopt for a missing window stays distinct from a failed badge operation, so the two get
// different error texts.
MainWindowBadge main_window_badge(platform::App& app) {
    return [&app](std::optional<std::int64_t> count) -> std::optional<platform::Result<void>> {
        auto main = main_window(app);
        if (!main) return std::nullopt;
        return main->set_badge_count(count);
    };
}

void send_notification(platform::Invocation& call) {
    auto params = read_arg<NotificationParams>(call.args(), call.command(), "params");
    if (!params) return call.reject(params.error());
    auto shown = platform::show_notification(
        platform::app_notification(call.app().context(), params->title, params->body, params->icon));
    if (!shown) return call.reject("Failed to show notification: " + shown.error());
    call.resolve(nullptr);
}

void set_zoom(platform::Invocation& call) {
    auto percent = read_arg<double>(call.args(), call.command(), "percent");
    if (!percent) return call.reject(percent.error());
    // The page sends a percentage and the window takes a factor, clamped to 0.3..2.0: 150 gives
    // 1.5, 10 gives 0.1 and is raised to 0.3, and 500 gives 5.0 and is lowered to 2.0.
    double factor = *percent / 100.0;
    if (factor < 0.3) factor = 0.3;
    if (factor > 2.0) factor = 2.0;
    auto zoomed = call.window().set_zoom(factor);
    if (!zoomed) return call.reject("Failed to set zoom: " + zoomed.error());
    call.resolve(nullptr);
}

// Takes the call by value because it runs as a task that owns it. A mode other than exactly "dark"
// selects the light theme. Only an unreadable argument rejects the call; a missing main window or
// a failed theme change still resolves it.
void update_theme_mode(platform::Invocation call) {
    auto mode = read_arg<std::string>(call.args(), call.command(), "mode");
    if (!mode) return call.reject(mode.error());
    if (auto main = main_window(call.app()))
        (void)main->set_theme(*mode == "dark" ? platform::Theme::Dark : platform::Theme::Light);
    call.resolve(nullptr);
}

void increment(platform::Invocation& call) { answer(call, increment_dock_badge(main_window_badge(call.app()))); }

void set_badge(platform::Invocation& call) {
    // Two layers: the outer result tells whether the argument could be read, and the optional
    // inside it is the count itself, where none removes the badge.
    auto count = read_arg<std::optional<std::int64_t>>(call.args(), call.command(), "count");
    if (!count) return call.reject(count.error());
    answer(call, set_dock_badge(main_window_badge(call.app()), *count));
}

void set_badge_label(platform::Invocation& call) {
    auto label = read_arg<std::optional<std::string>>(call.args(), call.command(), "label");
    if (!label) return call.reject(label.error());
    answer(call, set_dock_badge_label(main_window_badge(call.app()), *label));
}

void clear_badge(platform::Invocation& call) { answer(call, clear_dock_badge(main_window_badge(call.app()))); }

// Hands the call to a task of its own; the task settles it.
template <void (*Task)(platform::Invocation)>
void as_task(platform::Invocation& call) {
    // Moves the call out of the caller's object, so nothing may settle or read that object
    // afterwards. The shared pointer lets the lambda be copied without copying the call. The task
    // moves the call out again, so it can run only once.
    auto moved = std::make_shared<platform::Invocation>(std::move(call));
    platform::spawn([moved] { Task(std::move(*moved)); });
}

// A row of the lookup table. Handlers are plain function pointers, so the table can be constexpr,
// and a new command needs a handler and one row.
struct Command {
    std::string_view name;
    void (*run)(platform::Invocation&);
};

constexpr Command commands[] = {
    // Off the main thread: the first download loads the HTTP client library, tens of milliseconds.
    {"download_file", as_task<download_file>},
    {"send_notification", send_notification},
    {"increment_dock_badge", increment},
    {"set_dock_badge", set_badge},
    {"set_dock_badge_label", set_badge_label},
    {"clear_dock_badge", clear_badge},
    {"update_theme_mode", as_task<update_theme_mode>},
    {"set_zoom", set_zoom},
};

}  // namespace

bool dispatch_page_command(platform::Invocation& call) {
    auto it = std::find_if(std::begin(commands), std::end(commands),
                           [&](const Command& c) { return c.name == call.command(); });
    // For an unknown name the call is left untouched and unsettled, so the caller can still deal
    // with it.
    if (it == std::end(commands)) return false;
    it->run(call);
    return true;
}

}  // namespace quab
