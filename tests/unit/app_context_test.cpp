// The compiled-in context of a deliverable, and the identities of the shipped ones.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "context/app_context.h"
#include "context/deliverable.h"

namespace {

// Reads a whole file as raw bytes, for comparison with built-in data and for JSON parsing. A file
// that cannot be opened reads as an empty string, not as an error.
std::string read_file(const std::string& path) {
    // Binary mode stops the platform from translating line ends, which would spoil the byte
    // comparisons of the script and the pictures.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(AppContext, CarriesTheBuildsIdentityIconsAndTrayBlock) {
    auto context = quab::build_app_context(quab::make_asset_table());
    EXPECT_EQ(context.config.product_name, "quabtest");
    EXPECT_EQ(context.config.main_binary_name, "quab-test-basic");
    EXPECT_EQ(context.config.identifier, "com.quab.test001");
    EXPECT_EQ(context.config.version, "1.0.0");
    EXPECT_EQ(context.config.frontend_dist, "../dist");
    // An ASSERT, because the next line indexes the first icon and must not run on an empty list.
    ASSERT_EQ(context.config.bundle_icons.size(), 1u);
    EXPECT_EQ(context.config.bundle_icons[0], "png/quabtest_512.png");
    ASSERT_TRUE(context.config.tray);
    EXPECT_EQ(context.config.tray->id, "quab-tray");
    EXPECT_EQ(context.config.tray->icon_path, "png/pellimor_512.png");
    EXPECT_TRUE(context.config.page_bridge_global);
    EXPECT_FALSE(context.config.gtk_application_id);
    EXPECT_FALSE(context.config.csp);

    EXPECT_EQ(context.package.name, "quabtest");
    EXPECT_EQ(context.package.version.major, 1u);
    EXPECT_EQ(context.package.version.minor, 0u);
    EXPECT_EQ(context.package.version.patch, 0u);
    EXPECT_EQ(context.package.description.size(), 55u);
    EXPECT_EQ(context.package.code_package_name, "quab");

    EXPECT_FALSE(context.app_icon);
    // Both icons are dereferenced below, so the test stops here if either is absent.
    ASSERT_TRUE(context.default_window_icon && context.tray_icon);
    EXPECT_EQ(context.default_window_icon->width, 512);
    EXPECT_EQ(context.default_window_icon->height, 512);
    // Referred to in place, never copied.
    EXPECT_EQ(context.default_window_icon->rgba, quab::deliverable::window_icon_rgba());
    EXPECT_EQ(context.tray_icon->rgba, quab::deliverable::tray_icon_rgba());
    // Four bytes for each of 512 x 512 pixels, 1048576 in all. The two icons must be different
    // pictures, not one picture held at two addresses.
    EXPECT_NE(0, std::memcmp(context.default_window_icon->rgba, context.tray_icon->rgba, 512 * 512 * 4));
    EXPECT_EQ(context.page_api_scripts.size(), 7u);
    EXPECT_EQ(context.authority.grants.size(), 35u);
}

TEST(AppContext, AssetTableServesTheCompressedScriptByExactPath) {
    auto table = quab::make_asset_table();
    // With exactly one asset, iter()[0] further down is sure to be the script.
    ASSERT_EQ(table.iter().size(), 1u);
    auto script = table.get("/cli.js");
    ASSERT_TRUE(script);
    // The table holds the script compressed, and get() has to give back the source file byte for
    // byte.
    EXPECT_EQ(*script, read_file(QUAB_SOURCE_DIR "/tools/cli.js"));
    EXPECT_LT(table.iter()[0].compressed.size(), script->size());
    // Lookup does not normalise the path: a dropped leading slash, another letter case, an added
    // trailing slash and the bare root each find nothing.
    for (const char* missing : {"cli.js", "/CLI.js", "/cli.js/", "/"}) EXPECT_FALSE(table.get(missing)) << missing;
    // The hashes are looked up by page path, although the table's single asset is the script.
    auto hashes = table.csp_hashes("/index.html");
    ASSERT_EQ(hashes.size(), 1u);
    // A quote, the seven characters of sha256-, 44 base64 characters for the 32-byte digest and a
    // closing quote: 1 + 7 + 44 + 1 = 53.
    EXPECT_EQ(hashes[0].size(), 53u);
    EXPECT_EQ(hashes[0].substr(0, 8), "'sha256-");
    EXPECT_EQ(hashes[0].back(), '\'');
}

TEST(AppContext, DamagedAssetBytesCountAsNothing) {
    platform::AssetTable table;
    // The path matches, so the empty answer comes from the failed decompression. Callers get the
    // same result as for an unknown path.
    table.assets.push_back({"/x", "not brotli at all"});
    EXPECT_FALSE(table.get("/x"));
}

TEST(Deliverables, ShippedIdentitiesFollowTheTable) {
    struct Case {
        const char* product;
        const char* identifier;
    };
    // The product name also gives the config directory, the binary name, the site URL and the icon
    // paths, so only the identifier has to be listed beside it.
    const Case cases[] = {{"orvanta", "com.quab.acae9a1"},
                          {"kestrune", "com.quab.a0ba405"},
                          {"messenger", "com.quab.a275d49"},
                          {"brindlemark", "com.quab.ad8c144"},
                          {"messages", "com.quab.a81ec6a"}};
    for (const auto& c : cases) {
        std::string dir = std::string(QUAB_SOURCE_DIR) + "/config/" + c.product;
        // parse() throws on empty or malformed text, so a settings file that cannot be read fails
        // the test here.
        auto settings = nlohmann::json::parse(read_file(dir + "/framework.json"));
        EXPECT_EQ(settings["productName"], c.product);
        EXPECT_EQ(settings["mainBinaryName"], std::string("quab-") + c.product);
        EXPECT_EQ(settings["identifier"], c.identifier);
        EXPECT_EQ(settings["version"], "1.0.0");
        EXPECT_EQ(settings["bundle"]["icon"][0], std::string("png/") + c.product + "_512.png");
        auto site = nlohmann::json::parse(read_file(dir + "/quab.json"));
        EXPECT_EQ(site["windows"][0]["url"], std::string("https://") + c.product + ".example/");
        EXPECT_EQ(site["system_tray_path"], std::string("png/") + c.product + "_512.png");
        // The products carry the same picture under this name, with orvanta's copy as the
        // reference.
        EXPECT_EQ(read_file(dir + "/png/pellimor_512.png"),
                  read_file(std::string(QUAB_SOURCE_DIR) + "/config/orvanta/png/pellimor_512.png"));
    }
}

TEST(SemVer, ParsesStrictVersions) {
    EXPECT_TRUE(platform::SemVer::parse("1.0.0"));
    // Too few or too many parts, a leading zero, a letter in place of a number and a hyphen with
    // nothing after it are refused.
    for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.x.0", "1.0.0-"})
        EXPECT_FALSE(platform::SemVer::parse(bad)) << bad;
}

}  // namespace
