#include "page/page_scripts.h"

#include "page/page_config.h"
#include "page_texts.h"

namespace quab {

std::vector<std::string> initialization_scripts(const WindowConfig& config) {
    using namespace embedded;
    std::vector<std::string> scripts{configuration_script(config)};
    if (config.enable_find) scripts.emplace_back(src_page_find_js());
    for (auto script : {src_page_toast_js(), src_page_fullscreen_js(), src_page_main_events_js(),
                        src_page_site_style_js(), src_page_theme_sync_js(), src_page_auth_detection_js()})
        scripts.emplace_back(script);
    return scripts;
}

}  // namespace quab
