/*
 * Builds services that carry just a name and no commands of their own; the opener also gets a page
 * script when its flag asks for one.
 */
#include "platform/services/services.h"

#include "platform_page_texts.h"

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
Service opener_service(bool link_click_script) {
    Service service = named("opener");
    if (link_click_script) service.page_script = std::string(quab::embedded::src_page_service_links_opener_links_js());
    return service;
}

}  // namespace platform
