/*
 * Pins the text in which a WindowConfig reaches the page, as a JSON object and as a script that
 * assigns it to window.quabConfig. A config, shipped or built in the test, goes through
 * serialize_window_config or configuration_script, and the output is compared whole, cut up by
 * member() or parsed again. Raw text shows changes in order, escaping and number form that parsing
 * would hide; parsing shows which field a value came from.
 */
#include "src/page/page_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

using quab::WindowConfig;

// ASSERT macros return without a value, so this helper has to use EXPECT and go on. A
// configuration that cannot be read, or has no windows, yields a default WindowConfig, which keeps
// windows[0] off an empty list.
WindowConfig shipped_window() {
    std::ifstream in(std::string(QUAB_SOURCE_DIR) + "/config/orvanta/quab.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    auto config = quab::read_quab_config(text.str());
    EXPECT_TRUE(config.ok());
    return config.ok() && !config->windows.empty() ? config->windows[0] : WindowConfig{};
}

std::string serialize(const WindowConfig& config) {
    std::string out;
    EXPECT_TRUE(quab::serialize_window_config(config, out).ok());
    return out;
}

// The text between `"key":` and the next member.
std::string member(const std::string& json, const std::string& key, const std::string& next_key) {
    // The opening quote is part of the pattern, so a search for width does not stop inside
    // "min_width":.
    const std::string open = "\"" + key + "\":";
    const std::string close = ",\"" + next_key + "\":";
    auto begin = json.find(open);
    auto end = json.find(close, begin);
    if (begin == std::string::npos || end == std::string::npos) return "<missing>";
    // In "zoom":100,"min_width": the opening pattern has 7 characters and end lies 10 after begin,
    // which leaves 3 characters, 100.
    return json.substr(begin + open.size(), end - begin - open.size());
}

TEST(PageConfig, WritesTheShippedConfigurationExactly) {
    // The script has no closing semicolon, whole sizes carry .0 while zoom does not, and the title
    // is null rather than an empty string. A change to the first window in quab.json can change
    // this text as well.
    EXPECT_EQ(quab::configuration_script(shipped_window()),
              "window.quabConfig = "
              R"({"url":"https://orvanta.example/","hide_title_bar":false,"hide_window_decorations":false,)"
              R"("fullscreen":false,"maximize":false,"width":1200.0,"height":780.0,"resizable":true,)"
              R"("url_type":"web","always_on_top":false,"dark_mode":false,"disabled_web_shortcuts":false,)"
              R"("activation_shortcut":"","hide_on_close":false,"incognito":false,"title":null,)"
              R"("enable_wasm":false,"enable_drag_drop":false,"new_window":false,"start_to_tray":false,)"
              R"("force_internal_navigation":false,"internal_url_regex":"","enable_find":false,"zoom":100,)"
              R"("min_width":0.0,"min_height":0.0,"ignore_certificate_errors":false})");
}

TEST(PageConfig, WritesEveryMemberFromItsOwnField) {
    // Each switch on by itself, so that a swapped field shows.
    struct Switch {
        const char* key;
        bool WindowConfig::*member;
    };
    const Switch switches[] = {
        {"hide_title_bar", &WindowConfig::hide_title_bar},
        {"hide_window_decorations", &WindowConfig::hide_window_decorations},
        {"fullscreen", &WindowConfig::fullscreen},
        {"maximize", &WindowConfig::maximize},
        {"resizable", &WindowConfig::resizable},
        {"always_on_top", &WindowConfig::always_on_top},
        {"dark_mode", &WindowConfig::dark_mode},
        {"disabled_web_shortcuts", &WindowConfig::disabled_web_shortcuts},
        {"hide_on_close", &WindowConfig::hide_on_close},
        {"incognito", &WindowConfig::incognito},
        {"enable_wasm", &WindowConfig::enable_wasm},
        {"enable_drag_drop", &WindowConfig::enable_drag_drop},
        {"new_window", &WindowConfig::new_window},
        {"start_to_tray", &WindowConfig::start_to_tray},
        {"force_internal_navigation", &WindowConfig::force_internal_navigation},
        {"enable_find", &WindowConfig::enable_find},
        {"ignore_certificate_errors", &WindowConfig::ignore_certificate_errors},
    };
    for (const Switch& set : switches) {
        // A fresh config each round leaves one switch on. The other sixteen are expected to read
        // false, so the test depends on their defaults, also for resizable, which the shipped
        // configuration turns on.
        WindowConfig config;
        config.*set.member = true;
        const auto parsed = nlohmann::json::parse(serialize(config));
        for (const Switch& read : switches)
            EXPECT_EQ(parsed.at(read.key).get<bool>(), read.member == set.member)
                << set.key << " set, " << read.key << " read";
    }

    WindowConfig config;
    config.url = "u";
    config.url_type = "t";
    config.activation_shortcut = "a";
    config.internal_url_regex = "r";
    config.title = "n";
    config.width = 1;
    config.height = 2;
    config.min_width = 3;
    config.min_height = 4;
    config.zoom = 5;
    const auto parsed = nlohmann::json::parse(serialize(config));
    // The 17 switches and the 10 members set above make 27; a member added to the output must be
    // added to this test too.
    EXPECT_EQ(parsed.size(), 27u);
    EXPECT_EQ(parsed.at("url"), "u");
    EXPECT_EQ(parsed.at("url_type"), "t");
    EXPECT_EQ(parsed.at("activation_shortcut"), "a");
    EXPECT_EQ(parsed.at("internal_url_regex"), "r");
    EXPECT_EQ(parsed.at("title"), "n");
    EXPECT_EQ(parsed.at("width"), 1.0);
    EXPECT_EQ(parsed.at("height"), 2.0);
    EXPECT_EQ(parsed.at("min_width"), 3.0);
    EXPECT_EQ(parsed.at("min_height"), 4.0);
    EXPECT_EQ(parsed.at("zoom"), 5);
}

TEST(PageConfig, EscapesStringsOnlyWhereJsonMust) {
    struct Case {
        std::string value;
        std::string written;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"line\nand \"quote\"", R"("line\nand \"quote\"")"},
        {R"(^https://(www\.)?site\.example/)", R"("^https://(www\\.)?site\\.example/")"},  // solidus stays
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1f\x0b", 4), R"("\u0000\u0001\u001f\u000b")"},
        {"\x7f", "\"\x7f\""},
        {"caf\u00e9 \u4e2d \U0001F600 \u2028", "\"caf\u00e9 \u4e2d \U0001F600 \u2028\""},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        WindowConfig config;
        config.title = c.value;
        // The shipped output has a null title but an empty pattern, so both members are tried; the
        // last case shows that an empty title stays "" and does not become null.
        config.internal_url_regex = c.value;
        const std::string json = serialize(config);
        EXPECT_EQ(member(json, "title", "enable_wasm"), c.written) << c.value;
        EXPECT_EQ(member(json, "internal_url_regex", "enable_find"), c.written) << c.value;
        // What the page reads back is the configured text.
        const auto parsed = nlohmann::json::parse(json);
        EXPECT_EQ(parsed.at("title").get<std::string>(), c.value);
    }
}

TEST(PageConfig, WritesSizesAsShortestFloatsAndZoomAsDigits) {
    struct Case {
        double value;
        const char* written;
    };
    // Negative zero keeps its sign, and 1e15 is still written out in full where 1e16 takes an
    // exponent. A size that is not finite becomes null without making serialization fail.
    const Case cases[] = {
        {1200, "1200.0"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {780.5, "780.5"},
        {0.1, "0.1"},
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {1.5e-7, "1.5e-7"},
        {0.00001, "0.00001"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const auto& c : cases) {
        WindowConfig config;
        config.width = config.height = config.min_width = config.min_height = c.value;
        const std::string json = serialize(config);
        EXPECT_EQ(member(json, "width", "height"), c.written);
        EXPECT_EQ(member(json, "height", "resizable"), c.written);
        EXPECT_EQ(member(json, "min_width", "min_height"), c.written);
        EXPECT_EQ(member(json, "min_height", "ignore_certificate_errors"), c.written);
    }
    // 4294967295 is the largest 32-bit unsigned value; written through a signed type of that width
    // it would come out as -1.
    for (std::uint32_t zoom : {0u, 100u, 4294967295u}) {
        WindowConfig config;
        config.zoom = zoom;
        EXPECT_EQ(member(serialize(config), "zoom", "min_width"), std::to_string(zoom));
    }
}

TEST(PageConfig, AppendsToTheBufferAndPublishesAnEmptyObjectOnFailure) {
    std::string out = "prefix";
    ASSERT_TRUE(quab::serialize_window_config(WindowConfig{}, out).ok());
    EXPECT_EQ(out.rfind("prefix{\"url\":\"\",", 0), 0u);
    EXPECT_EQ(out.back(), '}');

    WindowConfig broken;
    broken.title = "bad \xff byte";
    std::string kept = "kept";
    EXPECT_FALSE(quab::serialize_window_config(broken, kept).ok());
    // Title is the sixteenth member, yet nothing of the fifteen before it may stay in the buffer
    // once the byte 0xff, which is not valid in UTF-8, makes the call fail.
    EXPECT_EQ(kept, "kept");
    // The script still assigns an object, so page code that reads a member gets undefined rather
    // than an exception.
    EXPECT_EQ(quab::configuration_script(broken), "window.quabConfig = {}");
}

}  // namespace
