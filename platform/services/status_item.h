// A tray icon as desktop tray hosts take it: a status-notifier item with its menu, on a session-bus
// connection of its own, registered with the status-notifier watcher whenever one is on the bus.
// With no watcher the item waits for one and nothing shows.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/services/tray.h"

namespace platform {

struct StatusItemContent {
    std::string id;     // the item's id for the host
    std::string title;  // the application's name
    std::vector<MenuItem> menu;
    std::optional<Image> icon;
};

struct StatusItemHandlers {
    // Left for a host's primary activation, middle for its secondary one, right for a context-menu request.
    std::function<void(MouseButton button, int x, int y)> on_click;
    std::function<void(const std::string& item_id)> on_menu;
};

struct StatusItem;
struct StatusItemRelease {
    void operator()(StatusItem* item) const;
};
// Dropping it takes the item off the bus.
using StatusItemHandle = std::unique_ptr<StatusItem, StatusItemRelease>;

// Main thread: the host's requests are answered there. Fails when there is no session bus.
Result<StatusItemHandle> publish_status_item(StatusItemContent content, StatusItemHandlers handlers);

}  // namespace platform
