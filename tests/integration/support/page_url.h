// Fixture pages for page-script tests: an HTML body served by the loopback server, a window built
// from a configuration that the test has changed, and the helper scripts a test adds to its page.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "src/app/window_builder.h"
#include "tests/integration/support/harness.h"
#include "tests/support/loopback_server.h"

namespace quab_test {

// The text as a query value, every byte but the unreserved ones percent-encoded.
inline std::string query_value(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string query;
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == '~';
        if (plain) query += static_cast<char>(c);
        else query += {'%', hex[c >> 4], hex[c & 15]};
    }
    return query;
}

// The loopback address that answers with html as a text/html page, under this Content-Security-Policy
// when one is given.
inline std::string html_page_url(const LoopbackServer& server, std::string_view html, std::string_view policy = {}) {
    std::string url = server.url("/text?type=text/html;%20charset=utf-8&body=" + query_value(html));
    if (!policy.empty()) url += "&csp=" + query_value(policy);
    return url;
}

// Builds, shows and loads a window from config, as the program builds it.
inline platform::Window open_configured(const quab::QuabConfig& config, const std::string& label = "quab") {
    auto built = quab::build_window_from_config(app(), config, framework_settings(), label);
    if (!built) throw std::runtime_error(built.error().text);
    (void)built->show();
    if (!wait_loaded(*built)) throw std::runtime_error("page did not load: " + config.windows.front().url);
    return *built;
}

// Runs a script that sets up what the test needs in the page; throws when it fails, as the test
// cannot go on without it.
inline void install_in_page(platform::Window& window, const std::string& script) {
    if (auto installed = eval(window, script); !installed) throw std::runtime_error(installed.error());
}

}  // namespace quab_test
