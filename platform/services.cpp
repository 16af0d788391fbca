/*
 * Builds three services that carry nothing but a name; their other members keep the defaults of
 * Service.
 */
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
Service opener_service(bool) { return named("opener"); }

}  // namespace platform
