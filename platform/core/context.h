// The compiled-in application context that the program hands to the platform layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/policy/acl.h"
#include "platform/core/assets.h"
#include "platform/core/result.h"

namespace platform {

// Raw pixels in constant data: width * height * 4 bytes, red, green, blue, alpha.
struct RawImage {
    const unsigned char* rgba = nullptr;
    int width = 0;
    int height = 0;
};

// The tray the context declares. Only its id makes the declared tray, whose image is the context's
// tray icon; the other values are part of the declaration and nothing reads them.
struct TrayConfig {
    std::string id;
    std::string icon_path;
    std::optional<std::string> title;
    std::optional<std::string> tooltip;
    bool icon_as_template = false;
    bool menu_on_left_click = true;
    bool show_menu_on_left_click = true;
};

struct CompiledConfig {
    std::string product_name;
    std::string main_binary_name;
    std::string version;
    std::string identifier;
    std::string frontend_dist;              // where the build took the assets from; nothing reads it
    std::vector<std::string> bundle_icons;  // the default window icon's source at build time; nothing reads it
    std::optional<TrayConfig> tray;
    bool page_bridge_global = true;
    // Declared settings that no code on this platform reads: all off or unset.
    bool gtk_application_id = false;
    bool macos_private_api = false;
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    bool isolation = false;
};

struct SemVer {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    static Result<SemVer> parse(std::string_view text);
};

// Declared with the context; nothing reads it.
struct PackageIdentity {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string code_package_name;
};

// The name of the desktop entry the program is installed under, without ".desktop": the program's
// own name. The desktop matches windows, notifications and the launcher badge to the entry by it.
inline const std::string& desktop_entry_name(const CompiledConfig& config) { return config.main_binary_name; }

struct AppContext {
    CompiledConfig config;
    AssetTable assets;
    PackageIdentity package;
    CommandAuthority authority;
    std::optional<RawImage> app_icon;  // none is declared, and nothing reads it
    std::optional<RawImage> default_window_icon;
    std::optional<RawImage> tray_icon;
    std::vector<std::string_view> page_api_scripts;  // core first, then one per service
};

}  // namespace platform
