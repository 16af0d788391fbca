/*
 * Gathers compiled-in constants into an asset table with a single document and into an application
 * context. The table is passed by value to the context builder, which moves it in beside the
 * identity, icons, page scripts and command authority.
 */
#include "context/app_context.h"

#include <stdexcept>

#include "asset_data.h"
#include "context/deliverable.h"
#include "context/grant_table.h"
#include "page_texts.h"

namespace quab {

namespace {

// The pointer carries no length, so the data behind it must hold 512 x 512 x 4 = 1,048,576 bytes.
platform::RawImage icon(const unsigned char* rgba) { return {rgba, deliverable::icon_size, deliverable::icon_size}; }

std::vector<std::string_view> page_api_scripts() {
    using namespace embedded;
    return {src_page_page_api_core_js(),         src_page_page_api_global_shortcut_js(), src_page_page_api_http_js(),
            src_page_page_api_notification_js(), src_page_page_api_opener_js(),          src_page_page_api_shell_js(),
            src_page_page_api_window_state_js()};
}

}  // namespace

AssetTable make_asset_table() {
    AssetTable table;
    // The entry stores views rather than copies, so the embedded path and bytes must outlive the
    // table.
    table.assets.push_back({embedded::asset_path(), embedded::asset_bytes()});
    table.global_script_hashes.push_back(embedded::asset_script_hash());
    return table;
}

AppContext build_app_context(AssetTable assets) {
    const auto& id = deliverable::identity();
    AppContext context;

    auto& config = context.config;
    config.product_name = id.product_name;
    config.main_binary_name = id.main_binary_name;
    config.version = id.version;
    config.identifier = id.identifier;
    config.frontend_dist = "../dist";
    config.bundle_icons = {std::string(id.bundle_icon)};
    platform::TrayConfig tray;
    tray.id = "quab-tray";
    tray.icon_path = id.tray_icon_path;
    config.tray = tray;

    context.assets = std::move(assets);

    // The config above keeps the version as text, but the package needs its three numbers. A text
    // such as "1.2" fails to parse and the exception leaves the caller without a context.
    auto version = platform::SemVer::parse(id.version);
    if (!version) throw std::runtime_error("invalid package version: " + version.error());
    context.package = {std::string(id.product_name), *version, "Quab Authors",
                       "A desktop window for one web site, made from a template", "quab"};

    context.authority = make_command_authority();
    context.default_window_icon = icon(deliverable::window_icon_rgba());
    context.tray_icon = icon(deliverable::tray_icon_rgba());
    context.page_api_scripts = page_api_scripts();
    return context;
}

}  // namespace quab
