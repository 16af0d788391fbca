// Tray icons with a menu, shown through the desktop's status-notifier host.
//
// Each shown tray is a status-notifier item of its own on the session bus. Without a session bus,
// or while no status-notifier watcher is there, trays are still built and kept, menu and all, but
// show nothing: the program runs on without a tray icon.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/app.h"
#include "platform/core/context.h"
#include "platform/core/result.h"

namespace platform {

struct MenuItem {
    std::string id;  // handed to the menu-event handler
    std::string text;
    bool enabled = true;
};

Result<MenuItem> menu_item(std::string id, std::string text, bool enabled);

struct Menu {
    std::vector<MenuItem> items;
};

// Fails on two items with one id.
Result<Menu> menu(std::vector<MenuItem> items);

// Owned pixels: width * height * 4 bytes, RGBA.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

Image image_of(const RawImage& raw);
// Decodes an image file (PNG and the other formats gdk-pixbuf reads); relative to the working directory.
Result<Image> load_image(const std::string& path);

enum class MouseButton { Left, Right, Middle };
// Status-notifier hosts report single clicks only, so Click, Up and no icon rectangle are all that
// is ever delivered; the other values complete the event and nothing emits them.
enum class MouseButtonState { Up, Down };
enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };

struct TrayIconEvent {
    TrayIconEventKind kind = TrayIconEventKind::Click;
    std::string id;                                                  // the tray's
    double x = 0, y = 0;                                             // pointer
    double rect_x = 0, rect_y = 0, rect_width = 0, rect_height = 0;  // the icon
    MouseButton button = MouseButton::Left;
    MouseButtonState button_state = MouseButtonState::Up;
};

using MenuEventHandler = std::function<void(App& app, const std::string& item_id)>;
// Hosts report a click, not the press and release: a left click (the host's activation), a middle
// click (its secondary activation) or a right click (a context-menu request), button state Up.
using TrayIconEventHandler = std::function<void(App& app, const TrayIconEvent& event)>;

class TrayBuilder {
public:
    // Without an id the application gives one.
    TrayBuilder& id(std::string id);
    TrayBuilder& menu(Menu menu);
    TrayBuilder& on_menu_event(MenuEventHandler handler);
    TrayBuilder& on_tray_icon_event(TrayIconEventHandler handler);
    TrayBuilder& icon(Image image);
    // Shows the tray and hands it to the application, which keeps it until remove_tray.
    // Returns its id.
    Result<std::string> build(App& app);

private:
    std::optional<std::string> id_;
    Menu menu_;
    MenuEventHandler on_menu_;
    TrayIconEventHandler on_icon_;
    std::optional<Image> icon_;
};

}  // namespace platform
