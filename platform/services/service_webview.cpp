// The platform layer's webview service: the calling webview's own inspector.
#include "platform/services/services.h"

namespace platform {

Service webview_service() {
    Service service;
    service.name = "webview";
    service.command = [](App&, std::string_view command, Invocation& call) {
        if (command != "internal_toggle_devtools") return false;
        auto toggled = call.window().open_devtools();
        if (toggled) call.resolve(nullptr);
        else call.reject(toggled.error());
        return true;
    };
    return service;
}

}  // namespace platform
