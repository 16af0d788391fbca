// What one deliverable's build compiles in: its identity, configuration texts and icons.
#pragma once

#include <string_view>

namespace quab::deliverable {

struct Identity {
    std::string_view product_name;
    std::string_view main_binary_name;
    std::string_view version;
    std::string_view identifier;
    std::string_view bundle_icon;
    std::string_view tray_icon_path;
};

constexpr int icon_size = 512;  // both icons: 512 x 512 RGBA

const Identity& identity();
std::string_view site_config_text();
std::string_view framework_settings_text();
const unsigned char* window_icon_rgba();
const unsigned char* tray_icon_rgba();

}  // namespace quab::deliverable
