#include "src/page/page_scripts.h"

#include <nlohmann/json.hpp>

#include "src/page/page_config.h"
#include "page_texts.h"

namespace quab {

namespace {

// The site style script is a function of its three style sheets, which live in .css files of their own;
// joined once, since every window gets the same text.
const std::string& site_style_script() {
    static const std::string script = [] {
        using namespace embedded;
        auto text = [](std::string_view css) { return nlohmann::json(std::string(css)).dump(); };
        return std::string(src_page_site_style_js()) + "(" + text(src_page_site_content_css()) + ", " +
               text(src_page_site_top_padding_css()) + ", " + text(src_page_drag_strip_css()) + ");";
    }();
    return script;
}

}  // namespace

// Each script may use at its top level what an earlier one defined at its own: every one finds
// quabConfig, the site style script takes the main events script's header test, and the auth
// detection script hands its tests to the main events script.
std::vector<std::string> initialization_scripts(const WindowConfig& config) {
    using namespace embedded;
    std::vector<std::string> scripts{configuration_script(config)};
    if (config.enable_find) scripts.emplace_back(src_page_find_js());
    scripts.emplace_back(src_page_toast_js());
    scripts.emplace_back(src_page_fullscreen_js());
    scripts.emplace_back(src_page_main_events_js());
    scripts.push_back(site_style_script());
    scripts.emplace_back(src_page_theme_sync_js());
    scripts.emplace_back(src_page_auth_detection_js());
    return scripts;
}

}  // namespace quab
