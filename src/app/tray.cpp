/*
 * Builds the tray menu and carries out what its entries and a left click on the icon ask of the
 * main window. The item ids set in build_tray_menu are the strings handle_tray_menu_event
 * compares, so both must change together. The window is looked up anew for each action, and a
 * missing one makes the action do nothing. Results of window calls are dropped, so one failed step
 * does not stop the next.
 */
#include "src/app/tray.h"

#include "src/app/window_labels.h"
#include "src/app/windows.h"
#include "platform/services/window_state.h"

namespace quab {

namespace {

// What the saved state covers on quit: everything but fullscreen, which only counts when configured.
constexpr std::uint32_t quit_state_flags = platform::state_flags::size | platform::state_flags::position |
                                           platform::state_flags::maximized | platform::state_flags::visible |
                                           platform::state_flags::decorations;

// A failed query counts as "no": toggle_main_window then shows the window instead of hiding it,
// and fullscreen is requested again.
bool reports(const platform::Result<bool>& answer) { return answer && *answer; }

}  // namespace

platform::Result<platform::Menu> build_tray_menu(bool multi_window) {
    // Every item is built, the first whether or not the menu shows it.
    auto new_window = platform::menu_item("new_window", "New Window", true);
    if (!new_window) return platform::Err{new_window.error()};
    auto hide = platform::menu_item("hide_app", "Hide", true);
    if (!hide) return platform::Err{hide.error()};
    auto show = platform::menu_item("show_app", "Show", true);
    if (!show) return platform::Err{show.error()};
    auto quit = platform::menu_item("quit", "Quit", true);
    if (!quit) return platform::Err{quit.error()};
    std::vector<platform::MenuItem> items;
    if (multi_window) items.push_back(*new_window);
    items.insert(items.end(), {*hide, *show, *quit});
    return platform::menu(std::move(items));
}

void handle_tray_menu_event(bool fullscreen, platform::App& app, const std::string& item_id) {
    if (item_id == "new_window") {
        open_additional_window(app);
    } else if (item_id == "hide_app") {
        // Minimizes, unlike toggle_main_window, which hides the window.
        if (auto main = main_window(app)) (void)main->minimize();
    } else if (item_id == "show_app") {
        auto main = main_window(app);
        if (!main) return;
        (void)main->show();
        if (fullscreen && !reports(main->is_fullscreen())) {
            (void)main->set_fullscreen(true);
            (void)main->set_focus();
        }
    } else if (item_id == "quit") {
        (void)platform::save_window_state(app, fullscreen ? quit_state_flags | platform::state_flags::fullscreen
                                                          : quit_state_flags);
        // Comes after the save, which needs the application and its windows still there.
        // Fullscreen joins the saved flags only when configured.
        app.exit(0);
    }
}

void handle_tray_icon_event(bool fullscreen, platform::App& app, const platform::TrayIconEvent& event) {
    if (event.kind == platform::TrayIconEventKind::Click && event.button == platform::MouseButton::Left)
        toggle_main_window(app, fullscreen);
}

void toggle_main_window(platform::App& app, bool fullscreen) {
    auto main = main_window(app);
    if (!main) return;
    if (reports(main->is_visible())) {
        (void)main->hide();
        return;
    }
    (void)main->show();
    (void)main->set_focus();
    // Asked after the window is shown, and skipped when it already reports fullscreen.
    if (fullscreen && !reports(main->is_fullscreen())) (void)main->set_fullscreen(true);
}

}  // namespace quab
