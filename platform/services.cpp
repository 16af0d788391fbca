#include "platform/services.h"

namespace platform {

namespace {
Service named(std::string name) {
    Service service;
    service.name = std::move(name);
    return service;
}
}  // namespace

Service oauth_service() { return named("oauth"); }
Service http_service() { return named("http"); }
Service shell_service() { return named("shell"); }
Service notification_service() { return named("notification"); }
Service opener_service(bool) { return named("opener"); }

}  // namespace platform
