/*
 * Checks read_quab_config(), which turns JSON text into a QuabConfig or an error with a message, a
 * line and a column. The helpers build that text from lists of key and raw JSON value:
 * window_members() and config_members() give a valid base, changed() edits it, and config() puts
 * windows into a whole configuration. Each table test then feeds such texts to the reader and
 * compares the fields or the error with what its row says. The last test runs the packaging tool
 * under node and holds its output against quab::window_fields, so it needs node and the source
 * tree at run time.
 */
#include "src/app/config.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace {

using quab::QuabConfig;
using quab::read_quab_config;
using quab::WindowConfig;

// A file that can't be opened gives "", the same as an empty file, so callers assert that the text
// is not empty. Binary mode keeps the bytes and line ends as they are on disk.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The members of a valid window object, as raw JSON values, in declaration order.
using Members = std::vector<std::pair<std::string, std::string>>;

// Order matters here, because window_array() and ordered() write these values by position. There
// are 26 members; title is left out because it may be absent, and code that needs the array form
// inserts it at index 15, which makes 27.
Members window_members() {
    return {
        {"url", R"("https://site.example/")"},
        {"hide_title_bar", "false"},
        {"hide_window_decorations", "false"},
        {"fullscreen", "false"},
        {"maximize", "false"},
        {"width", "1200"},
        {"height", "780"},
        {"resizable", "true"},
        {"url_type", R"("web")"},
        {"always_on_top", "false"},
        {"dark_mode", "false"},
        {"disabled_web_shortcuts", "false"},
        {"activation_shortcut", R"("")"},
        {"hide_on_close", "false"},
        {"incognito", "false"},
        {"enable_wasm", "false"},
        {"enable_drag_drop", "false"},
        {"new_window", "false"},
        {"start_to_tray", "false"},
        {"force_internal_navigation", "false"},
        {"internal_url_regex", R"("")"},
        {"enable_find", "false"},
        {"zoom", "100"},
        {"min_width", "0"},
        {"min_height", "0"},
        {"ignore_certificate_errors", "false"},
    };
}

// Keys and values are pasted in unescaped, so each value must already be JSON text: a string needs
// its own quotes, as in R"("web")". An empty list gives "{}".
std::string object(const Members& members) {
    std::string out = "{";
    for (const auto& [key, value] : members) {
        // Only the opening brace is there before the first member, so a length above 1 means a
        // member has been written and a comma is due.
        if (out.size() > 1) out += ",";
        out += "\"" + key + "\":" + value;
    }
    return out + "}";
}

// The members with some replaced or added ("key", "raw value"), or removed (raw value ""), as one object.
std::string changed(Members members, const Members& changes) {
    // Changes apply one after another to a private copy of the list, so the caller's members stay
    // as they were. An existing key keeps its place and a new one goes to the end. Because a key
    // is replaced and not repeated, this can't produce a duplicate field; tests that want one
    // splice the text themselves.
    for (const auto& [key, value] : changes) {
        auto it =
            std::find_if(members.begin(), members.end(), [&wanted = key](const auto& m) { return m.first == wanted; });
        // No characters at all means removal, while the JSON empty string is the two characters ""
        // and counts as a value. Removing a key that isn't in the list does nothing.
        if (value.empty()) {
            if (it != members.end()) members.erase(it);
        } else if (it != members.end()) {
            it->second = value;
        } else {
            members.emplace_back(key, value);
        }
    }
    return object(members);
}

// A window object with members changed as changed() does.
std::string window(const Members& changes = {}) { return changed(window_members(), changes); }

// The windows argument is the raw JSON of the whole list, brackets included, so a test can pass
// "[]", two windows or something that is no window.
Members config_members(const std::string& windows) {
    return {
        {"windows", windows},
        {"user_agent", R"({"macos":"m","linux":"l","windows":"w"})"},
        {"system_tray", R"({"macos":false,"linux":true,"windows":true})"},
        {"system_tray_path", R"("png/site_512.png")"},
        {"proxy_url", R"("")"},
        {"multi_instance", "false"},
        {"multi_window", "false"},
    };
}

// A whole configuration on one line, with its members changed like window().
std::string config(const Members& changes = {}, const std::string& windows = "[" + window() + "]") {
    // The changes reach the top-level members only; a window is changed by passing window({...})
    // in the list. A change to "windows" itself wins over the windows argument, since it is
    // applied afterwards.
    return changed(config_members(windows), changes);
}

// Takes the text of one window in either form, object or array, and makes it the sole element of
// the list.
std::string with_window(const std::string& window_text) { return config({}, "[" + window_text + "]"); }

// The first n values of a window array, from the valid window's values.
std::string window_array(std::size_t n, const std::string& title = R"("T")") {
    Members members = window_members();
    // Index 15 puts title between incognito and enable_wasm, as the 16th value. From there
    // start_to_tray is the 20th value and zoom the 24th.
    members.insert(members.begin() + 15, {"title", title});
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ",";
        // Past the 27 known values the array is filled with false, so n = 28 gives one element too
        // many and n = 30 gives three.
        out += i < members.size() ? members[i].second : "false";
    }
    return out + "]";
}

// Reports a failed read with the error and the text, then carries on with a default-made
// configuration. It uses EXPECT because the ASSERT macros can't be used in a function that returns
// a value. Callers take the first window with at(0) or check the count first, so an empty list
// shows up as a test failure and not as a read outside the vector.
QuabConfig read_ok(const std::string& text) {
    auto result = read_quab_config(text);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().text()) << "\n" << text;
    return result.ok() ? result.value() : QuabConfig{};
}

TEST(ReadQuabConfig, ReadsEveryShippedConfiguration) {
    // The names double as directory names under config/, and the url and tray icon path are
    // derived from them: "messages" must give "png/messages_512.png". A configuration with other
    // sizes or switches needs its own expectations, since all five share those below.
    for (std::string name : {"orvanta", "kestrune", "messenger", "brindlemark", "messages"}) {
        SCOPED_TRACE(name);
        const std::string text = read_file(std::string(QUAB_SOURCE_DIR) + "/config/" + name + "/quab.json");
        // A missing file also reads as "", so this stops the test here with a clear cause and not
        // with a JSON error at column 0.
        ASSERT_FALSE(text.empty());
        QuabConfig c = read_ok(text);
        ASSERT_EQ(c.windows.size(), 1u);
        const WindowConfig& w = c.windows[0];
        EXPECT_EQ(w.url, "https://" + name + ".example/");
        EXPECT_EQ(w.url_type, "web");
        EXPECT_EQ(w.width, 1200.0);
        EXPECT_EQ(w.height, 780.0);
        EXPECT_TRUE(w.resizable);
        EXPECT_EQ(w.zoom, 100u);
        EXPECT_EQ(w.min_width, 0.0);
        EXPECT_EQ(w.min_height, 0.0);
        EXPECT_EQ(w.activation_shortcut, "");
        EXPECT_EQ(w.internal_url_regex, "");
        // The files give no title, and absence has to stay distinct from an empty title.
        EXPECT_FALSE(w.title.has_value());
        for (bool flag :
             {w.hide_title_bar, w.hide_window_decorations, w.fullscreen, w.maximize, w.always_on_top, w.dark_mode,
              w.disabled_web_shortcuts, w.hide_on_close, w.incognito, w.enable_wasm, w.enable_drag_drop, w.new_window,
              w.start_to_tray, w.force_internal_navigation, w.enable_find, w.ignore_certificate_errors})
            EXPECT_FALSE(flag);
        EXPECT_EQ(c.user_agent.macos,
                  "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                  "Version/26.0 Safari/605.1.15");
        EXPECT_EQ(c.user_agent.linux,
                  "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/147.0.0.0 "
                  "Safari/537.36");
        EXPECT_EQ(c.user_agent.windows,
                  "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                  "Chrome/147.0.0.0 Safari/537.36");
        EXPECT_FALSE(c.system_tray.macos);
        EXPECT_FALSE(c.system_tray.linux);
        EXPECT_TRUE(c.system_tray.windows);
        EXPECT_EQ(c.system_tray_path, "png/" + name + "_512.png");
        EXPECT_EQ(c.proxy_url, "");
        EXPECT_FALSE(c.multi_instance);
        EXPECT_FALSE(c.multi_window);
    }
}

TEST(ReadQuabConfig, ReadsEachValueIntoItsOwnField) {
    // Pairs each JSON key with the member it must land in. A new boolean window setting needs a
    // row here, or a mix-up between it and another switch goes unnoticed.
    const std::vector<std::pair<std::string, bool WindowConfig::*>> switches = {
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
    // Each string and number differs from the others, so two swapped fields, such as width and
    // min_width, can't both still match.
    const Members distinct = {
        {"url", R"("u")"},
        {"url_type", R"("t")"},
        {"activation_shortcut", R"("a")"},
        {"internal_url_regex", R"("r")"},
        {"title", R"("n")"},
        {"width", "1"},
        {"height", "2"},
        {"min_width", "3"},
        {"min_height", "4"},
        {"zoom", "5"},
    };
    // The same window in object form and in array form (declaration order, title 16th).
    const auto both_forms = [](const Members& members) {
        // The object form finds fields by key and the array form by position, so the same members
        // test two separate ways of reading. In the array the keys are dropped, and the list must
        // be complete and in declaration order.
        std::string array = "[";
        for (const auto& m : members) array += (array.size() > 1 ? "," : "") + m.second;
        return std::vector<std::string>{with_window(object(members)), with_window(array + "]")};
    };
    // Builds the full list of 27 members with every switch off, then applies the changes. Unlike
    // changed(), it can only set keys that are already there; an unknown key is ignored.
    const auto ordered = [&](const Members& changes) {
        Members members = window_members();
        members.insert(members.begin() + 15, {"title", "null"});
        for (auto& m : members) {
            // This has to come before the changes are applied. The valid window has resizable
            // true, which would otherwise be a second switch that is on; done afterwards, it would
            // turn the wanted "true" back to false.
            m.second = m.second == "true" ? "false" : m.second;
            for (const auto& [key, value] : changes)
                if (m.first == key) m.second = value;
        }
        return members;
    };

    // One switch at a time is on, and all 17 are read back in both forms. For dark_mode,
    // w.*other_field must be true for dark_mode and false for the 16 others, so a value stored in
    // the wrong member fails twice: once where it is missing and once where it turned up.
    for (const auto& [key, field] : switches) {
        for (const std::string& text : both_forms(ordered({{key, "true"}}))) {
            // The window is copied, because the configuration returned by read_ok() is a temporary
            // that ends with this statement; a reference into its list would dangle.
            const WindowConfig w = read_ok(text).windows.at(0);
            for (const auto& [other, other_field] : switches)
                EXPECT_EQ(w.*other_field, other == key) << key << " set, " << other << " read\n" << text;
        }
    }
    // The same check for strings, numbers and title, where each field has a value of its own and
    // one pass per form is enough.
    for (const std::string& text : both_forms(ordered(distinct))) {
        SCOPED_TRACE(text);
        const WindowConfig w = read_ok(text).windows.at(0);
        EXPECT_EQ(w.url, "u");
        EXPECT_EQ(w.url_type, "t");
        EXPECT_EQ(w.activation_shortcut, "a");
        EXPECT_EQ(w.internal_url_regex, "r");
        EXPECT_EQ(w.title, std::optional<std::string>("n"));
        EXPECT_EQ(w.width, 1.0);
        EXPECT_EQ(w.height, 2.0);
        EXPECT_EQ(w.min_width, 3.0);
        EXPECT_EQ(w.min_height, 4.0);
        EXPECT_EQ(w.zoom, 5u);
    }

    // The user_agent keys come in reverse order to show that an object is matched by name. The
    // system_tray array is matched by position as macos, linux, windows, so [false,true,false]
    // must set linux alone.
    const QuabConfig c = read_ok(config({{"user_agent", R"({"windows":"w","linux":"l","macos":"m"})"},
                                         {"system_tray", R"([false,true,false])"},
                                         {"system_tray_path", R"("p")"},
                                         {"proxy_url", R"("x")"},
                                         {"multi_instance", "true"}}));
    EXPECT_EQ(c.user_agent.macos, "m");
    EXPECT_EQ(c.user_agent.linux, "l");
    EXPECT_EQ(c.user_agent.windows, "w");
    EXPECT_FALSE(c.system_tray.macos);
    EXPECT_TRUE(c.system_tray.linux);
    EXPECT_FALSE(c.system_tray.windows);
    EXPECT_EQ(c.system_tray_path, "p");
    EXPECT_EQ(c.proxy_url, "x");
    // Only one of the two switches is on, so reading multi_instance into multi_window, or the
    // other way round, would show.
    EXPECT_TRUE(c.multi_instance);
    EXPECT_FALSE(c.multi_window);
}

// Accepted input: each case is a name, a text and a function that checks the parts of the result
// the case is about.
TEST(ReadQuabConfig, AcceptsValuesAndTakesDefaults) {
    struct Case {
        const char* name;
        std::string text;
        std::function<void(const QuabConfig&)> check;
    };
    // The reference return type is written out because a lambda would otherwise return a copy. It
    // stays valid as long as the configuration passed to the check.
    const auto first = [](const QuabConfig& c) -> const WindowConfig& { return c.windows.at(0); };
    // The cases keep absent, null and empty apart. A missing or null title gives no value, while
    // "" gives an empty one. Defaults fill in for settings that may be left out, and a key the
    // reader doesn't know is skipped with its whole value, nested lists and repeated inner keys
    // included. Keys are compared exactly, so "URL" is unknown and leaves url untouched.
    const Case cases[] = {
        {"integer sizes read as floats", with_window(window({{"width", "1201"}, {"height", "-2"}})),
         [&](const QuabConfig& c) {
             EXPECT_EQ(first(c).width, 1201.0);
             // A negative size is accepted: the reader checks the type here and not the range.
             EXPECT_EQ(first(c).height, -2.0);
         }},
        {"sizes with fraction or exponent", with_window(window({{"min_width", "1.5e3"}, {"min_height", "0.25"}})),
         [&](const QuabConfig& c) {
             // Both values have an exact binary form, so plain equality is enough: 1.5e3 is 1500
             // and 0.25 is a quarter.
             EXPECT_EQ(first(c).min_width, 1500.0);
             EXPECT_EQ(first(c).min_height, 0.25);
         }},
        {"zoom missing is 100", with_window(window({{"zoom", ""}})),
         [&](const QuabConfig& c) { EXPECT_EQ(first(c).zoom, 100u); }},
        {"zoom at both ends of u32", with_window(window({{"zoom", "4294967295"}})),
         [&](const QuabConfig& c) { EXPECT_EQ(first(c).zoom, std::numeric_limits<std::uint32_t>::max()); }},
        {"zoom zero", with_window(window({{"zoom", "0"}})), [&](const QuabConfig& c) { EXPECT_EQ(first(c).zoom, 0u); }},
        {"title missing", with_window(window()),
         [&](const QuabConfig& c) { EXPECT_FALSE(first(c).title.has_value()); }},
        {"title null", with_window(window({{"title", "null"}})),
         [&](const QuabConfig& c) { EXPECT_FALSE(first(c).title.has_value()); }},
        {"title empty is present", with_window(window({{"title", R"("")"}})),
         [&](const QuabConfig& c) { EXPECT_EQ(first(c).title, std::optional<std::string>("")); }},
        {"title with escapes", with_window(window({{"title", R"("a\n\"\u00e9\ud83d\ude00")"}})),
         [&](const QuabConfig& c) { EXPECT_EQ(first(c).title, std::optional<std::string>("a\n\"\u00e9\U0001F600")); }},
        {"defaults of a window",
         with_window(window({{"hide_window_decorations", ""},
                             {"new_window", ""},
                             {"force_internal_navigation", ""},
                             {"internal_url_regex", ""},
                             {"enable_find", ""},
                             {"min_width", ""},
                             {"min_height", ""},
                             {"ignore_certificate_errors", ""}})),
         [&](const QuabConfig& c) {
             // All eight members were removed from the text, so these values come from the reader.
             // The valid window holds the same values, which is why this case has to remove the
             // keys and not just read it.
             const WindowConfig& w = first(c);
             EXPECT_FALSE(w.hide_window_decorations || w.new_window || w.force_internal_navigation || w.enable_find ||
                          w.ignore_certificate_errors);
             EXPECT_EQ(w.internal_url_regex, "");
             EXPECT_EQ(w.min_width, 0.0);
             EXPECT_EQ(w.min_height, 0.0);
         }},
        {"defaults of the configuration", config({{"multi_instance", ""}, {"multi_window", ""}}),
         [](const QuabConfig& c) { EXPECT_FALSE(c.multi_instance || c.multi_window); }},
        {"switches set",
         config({{"multi_window", "true"}}, "[" + window({{"enable_find", "true"}, {"dark_mode", "true"}}) + "]"),
         [&](const QuabConfig& c) { EXPECT_TRUE(c.multi_window && first(c).enable_find && first(c).dark_mode); }},
        {"unknown keys skipped with their whole value",
         config({{"inject", R"([{"a":[1,{"b":null,"b":2.5}]},"x",-1])"}, {"Windows", "null"}}),
         [](const QuabConfig& c) { EXPECT_EQ(c.windows.size(), 1u); }},
        {"key differing in case is unknown", with_window(window({{"URL", "{}"}})),
         [&](const QuabConfig& c) { EXPECT_EQ(first(c).url, "https://site.example/"); }},
        {"empty window list", config({}, "[]"), [](const QuabConfig& c) { EXPECT_TRUE(c.windows.empty()); }},
        {"two windows", config({}, "[" + window() + "," + window({{"url", R"("b")"}}) + "]"),
         [](const QuabConfig& c) {
             // The list must hold two windows before index 1 is touched. ASSERT returns from this
             // lambda only, and the loop goes on with the next case.
             ASSERT_EQ(c.windows.size(), 2u);
             EXPECT_EQ(c.windows[1].url, "b");
         }},
        {"platform values as an array", config({{"user_agent", R"(["m","l","w"])"}}),
         [](const QuabConfig& c) {
             EXPECT_EQ(c.user_agent.linux, "l");
             EXPECT_EQ(c.user_agent.windows, "w");
         }},
        {"window array of 20 values takes the last seven defaults", with_window(window_array(20)),
         [&](const QuabConfig& c) {
             // The array stops after start_to_tray, the 20th value. The seven behind it, from
             // force_internal_navigation to ignore_certificate_errors, take their defaults; title
             // is the 16th and is therefore read from the array.
             const WindowConfig& w = first(c);
             EXPECT_EQ(w.title, std::optional<std::string>("T"));
             EXPECT_EQ(w.zoom, 100u);
             EXPECT_EQ(w.internal_url_regex, "");
             EXPECT_EQ(w.min_width, 0.0);
             EXPECT_FALSE(w.ignore_certificate_errors);
         }},
        {"window array of 27 values", with_window(window_array(27)),
         [&](const QuabConfig& c) {
             // With all 27 values given, zoom is read from the 24th place and width from the
             // sixth.
             EXPECT_EQ(first(c).width, 1200.0);
             EXPECT_EQ(first(c).zoom, 100u);
         }},
        {"title null in a window array", with_window(window_array(20, "null")),
         [&](const QuabConfig& c) { EXPECT_FALSE(first(c).title.has_value()); }},
        {"configuration array of 5 values", R"([[],{"macos":"m","linux":"l","windows":"w"},[true,false,true],"p",""])",
         [](const QuabConfig& c) {
             // Five values cover windows, user_agent, system_tray, system_tray_path and proxy_url;
             // the last two settings may be left off the end and become false.
             EXPECT_TRUE(c.windows.empty());
             EXPECT_TRUE(c.system_tray.macos);
             EXPECT_EQ(c.system_tray_path, "p");
             EXPECT_FALSE(c.multi_instance || c.multi_window);
         }},
        {"white space around the value", " \r\n\t" + config() + "\n\n ",
         [](const QuabConfig& c) { EXPECT_EQ(c.windows.size(), 1u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The check runs even when reading failed, on the default configuration. If at(0) then
        // throws, the exception leaves the loop and the later cases don't run.
        c.check(read_ok(c.text));
    }
}

// Rejected input, compared by the exact message. Positions are left to the next tests, so these
// texts can change length freely.
TEST(ReadQuabConfig, RejectsWithMessage) {
    struct Case {
        // Built with the helpers where the fault lies in one member, and written out by hand where
        // the shape itself is wrong.
        std::string text;
        std::string message;
    };
    // Numbers are reported as parsed, so 1e2 reads `100.0`. A fraction or exponent is the wrong
    // type for u32, while -1 and 4294967296, one above the maximum, are integers of the wrong
    // value. For the duplicates, substr(1, size() - 2) takes the text between the outer braces and
    // a second member is added. In array form 15 values fail although title may be absent from an
    // object, and 19 fail because start_to_tray is still to come; 20 is the shortest length
    // accepted above.
    const Case cases[] = {
        // zoom is an unsigned 32-bit integer, nothing else
        {with_window(window({{"zoom", "100.0"}})), "invalid type: floating point `100.0`, expected u32"},
        {with_window(window({{"zoom", "1e2"}})), "invalid type: floating point `100.0`, expected u32"},
        {with_window(window({{"zoom", "-1"}})), "invalid value: integer `-1`, expected u32"},
        {with_window(window({{"zoom", "4294967296"}})), "invalid value: integer `4294967296`, expected u32"},
        {with_window(window({{"zoom", R"("100")"}})), R"(invalid type: string "100", expected u32)"},
        {with_window(window({{"zoom", "null"}})), "invalid type: null, expected u32"},
        // other scalars
        {with_window(window({{"width", R"("1200")"}})), R"(invalid type: string "1200", expected f64)"},
        {with_window(window({{"height", "true"}})), "invalid type: boolean `true`, expected f64"},
        {with_window(window({{"min_width", "null"}})), "invalid type: null, expected f64"},
        {with_window(window({{"resizable", "1"}})), "invalid type: integer `1`, expected a boolean"},
        {with_window(window({{"resizable", R"("true")"}})), R"(invalid type: string "true", expected a boolean)"},
        {with_window(window({{"hide_window_decorations", "null"}})), "invalid type: null, expected a boolean"},
        {with_window(window({{"url", "[]"}})), "invalid type: sequence, expected a string"},
        {with_window(window({{"url", "null"}})), "invalid type: null, expected a string"},
        {with_window(window({{"title", "5"}})), "invalid type: integer `5`, expected a string"},
        {with_window(window({{"title", "{}"}})), "invalid type: map, expected a string"},
        {config({{"multi_instance", "null"}}), "invalid type: null, expected a boolean"},
        {config({{"proxy_url", "false"}}), "invalid type: boolean `false`, expected a string"},
        {config({{"system_tray", R"({"macos":false,"linux":"no","windows":true})"}}),
         R"(invalid type: string "no", expected a boolean)"},
        // records and the list
        {"5", "invalid type: integer `5`, expected struct QuabConfig"},
        {"null", "invalid type: null, expected struct QuabConfig"},
        {R"("x")", R"(invalid type: string "x", expected struct QuabConfig)"},
        {config({{"windows", "{}"}}), "invalid type: map, expected a sequence"},
        {config({}, "[5]"), "invalid type: integer `5`, expected struct WindowConfig"},
        {config({}, "[null]"), "invalid type: null, expected struct WindowConfig"},
        {config({{"user_agent", R"("x")"}}), R"(invalid type: string "x", expected struct PlatformSpecific)"},
        {config({{"system_tray", "true"}}), "invalid type: boolean `true`, expected struct PlatformSpecific"},
        // fields
        {with_window(window({{"url", ""}, {"URL", R"("https://site.example/")"}})), "missing field `url`"},
        {with_window(window({{"fullscreen", ""}})), "missing field `fullscreen`"},
        {with_window(window({{"start_to_tray", ""}})), "missing field `start_to_tray`"},
        {config({{"user_agent", R"({"macos":"m","linux":"l"})"}}), "missing field `windows`"},
        {config({{"proxy_url", ""}}), "missing field `proxy_url`"},
        {config({{"windows", ""}}), "missing field `windows`"},
        {"{}", "missing field `windows`"},
        {with_window(window({{"url", ""}, {"width", ""}})), "missing field `url`"},  // the first in order
        {with_window("{" + window().substr(1, window().size() - 2) + R"(,"zoom":100})"), "duplicate field `zoom`"},
        {"{" + config().substr(1, config().size() - 2) + R"(,"multi_window":false})", "duplicate field `multi_window`"},
        // array form
        {with_window(window_array(15)), "invalid length 15, expected struct WindowConfig with 27 elements"},
        {with_window(window_array(19)), "invalid length 19, expected struct WindowConfig with 27 elements"},
        {with_window(window_array(0)), "invalid length 0, expected struct WindowConfig with 27 elements"},
        {with_window(window_array(28)), "invalid length 28, expected struct WindowConfig with 27 elements"},
        {with_window(window_array(30)), "invalid length 30, expected struct WindowConfig with 27 elements"},
        {with_window(window_array(20, "3")), "invalid type: integer `3`, expected a string"},
        {R"([[],["m","l","w"],[true,false,true],"p"])", "invalid length 4, expected struct QuabConfig with 7 elements"},
        {config({{"user_agent", R"(["m","l"])"}}),
         "invalid length 2, expected struct PlatformSpecific with 3 elements"},
        {config({{"user_agent", R"(["m","l","w",{}])"}}),
         "invalid length 4, expected struct PlatformSpecific with 3 elements"},
        // JSON itself
        {config() + " x", "trailing characters"},
        {config() + config(), "trailing characters"},
    };
    for (const auto& c : cases) {
        auto result = read_quab_config(c.text);
        // Stops the test before error() is called on a result that holds a value.
        ASSERT_FALSE(result.ok()) << c.text;
        EXPECT_EQ(result.error().message, c.message) << c.text;
    }
}

// Compares the whole error text, which is the message followed by " at line L column C". Lines
// count from 1, and the column is that of the last character read.
TEST(ReadQuabConfig, SaysWhereReadingStopped) {
    struct Case {
        std::string text;
        std::string error;  // the whole error text
    };
    // A scalar is reported at its last character: in {"windows":5} the 5 is column 12, and 12
    // after a space ends at column 14. A wrong object is reported at its opening brace, before its
    // content is read. A duplicate is reported at the closing quote of the second key, and a
    // missing field or a short array at the closing brace or bracket, since only there is it known
    // that nothing more follows.
    const Case cases[] = {
        {R"({"windows":5})", "invalid type: integer `5`, expected a sequence at line 1 column 12"},
        {"{\"windows\":\n  -7.5  }", "invalid type: floating point `-7.5`, expected a sequence at line 2 column 6"},
        {"{\"windows\":\n  \"ab\"}", R"(invalid type: string "ab", expected a sequence at line 2 column 6)"},
        {"{\n  \"windows\": [],\n  \"windows\": []\n}", "duplicate field `windows` at line 3 column 11"},
        {"{\n  \"windows\": []\n}", "missing field `user_agent` at line 3 column 1"},
        {"{\"windows\": [[\"u\", true]]}",
         "invalid length 2, expected struct WindowConfig with 27 elements at line 1 column 24"},
        {"{\"windows\": [true]}", "invalid type: boolean `true`, expected struct WindowConfig at line 1 column 17"},
        {"{\"windows\": [{}]}", "missing field `url` at line 1 column 15"},
        {"{\"windows\": 12}", "invalid type: integer `12`, expected a sequence at line 1 column 14"},
        {"12", "invalid type: integer `12`, expected struct QuabConfig at line 1 column 2"},
        {"{\"windows\": {}}", "invalid type: map, expected a sequence at line 1 column 13"},
    };
    for (const auto& c : cases) {
        auto result = read_quab_config(c.text);
        ASSERT_FALSE(result.ok()) << c.text;
        EXPECT_EQ(result.error().text(), c.error) << c.text;
    }
}

// Texts that are not valid JSON, or have something after the value. Only the position is fixed;
// the wording may change as long as there is some.
TEST(ReadQuabConfig, ReportsJsonSyntaxErrorsWithPosition) {
    struct Case {
        std::string text;
        std::size_t line;
        std::size_t column;
    };
    const Case cases[] = {
        {"", 1, 0},
        {"{", 1, 1},
        {"{\n", 2, 0},
        {"{\"inject\": [1,]}", 1, 15},
        {"{\"windows\":\n  tru }", 2, 6},
        {"{\"windows\" []}", 1, 12},
        {"{'windows': []}", 1, 2},
        {"{\"windows\": [], // note\n}", 1, 17},
        {"{\"a\": \"\xff\"}", 1, 8},
        {"{\"a\": 1e999}", 1, 11},
        {config() + "\n  x", 2, 3},
    };
    for (const auto& c : cases) {
        auto result = read_quab_config(c.text);
        ASSERT_FALSE(result.ok()) << c.text;
        // An error without words would pass the position checks, so this asks for a message as
        // well.
        EXPECT_FALSE(result.error().message.empty()) << c.text;
        EXPECT_EQ(result.error().line, c.line) << c.text << ": " << result.error().text();
        EXPECT_EQ(result.error().column, c.column) << c.text << ": " << result.error().text();
    }
}

// The configuration text the packaging tool writes for a site, with its own defaults; "" when node fails.
std::string packaging_tool_config() {
    // The script is in single quotes for the shell, so its JavaScript strings use double quotes.
    // With node -e there is no script file in the arguments, which makes process.argv[1] the path
    // given after the script. write() adds no newline, so the output is the JSON alone.
    const std::string command = "node -e 'process.stdout.write(JSON.stringify(require(process.argv[1])"
                                ".siteConfig(\"sample\", \"https://site.example/\")))' '" QUAB_SOURCE_DIR
                                "/tools/cli.js'";
    // popen() starts a shell, so it usually succeeds even when node isn't installed; that case
    // shows only in the exit status below.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char buffer[4096];
    // fread() returns 0 at the end of the output. The buffer has no terminating zero, so exactly n
    // bytes are appended.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // pclose() waits for the command and returns its status. Output from a run that failed halfway
    // is dropped, so callers don't mistake it for a whole configuration.
    return pclose(pipe) == 0 ? out : "";
}

// The tool keeps its own defaults: it writes exactly the settings of the table, a title only when given,
// and those the program may take as absent with the value the program would take.
TEST(WindowFields, PackagingToolDefaultsFollowTheTable) {
    const std::string text = packaging_tool_config();
    ASSERT_FALSE(text.empty()) << "node tools/cli.js";
    // The tool's text must first be acceptable to the program's own reader; the rest compares what
    // each side fills in.
    const QuabConfig read = read_ok(text);
    ASSERT_EQ(read.windows.size(), 1u);
    // The raw JSON is needed as well, because after reading, a setting that was written and one
    // that was left out with the same default look alike.
    const nlohmann::json written = nlohmann::json::parse(text).at("windows").at(0);
    const WindowConfig defaults;
    std::set<std::string, std::less<>> keys;
    for (const auto& field : quab::window_fields) {
        SCOPED_TRACE(field.key);
        keys.emplace(field.key);
        // Neither required nor given a default means the setting may simply be absent, as title
        // is.
        const bool nullable = !field.rule.required && !field.rule.default_in_array;
        // Exactly one of the two must hold: a nullable setting isn't written, and any other one
        // is.
        EXPECT_NE(written.contains(field.key), nullable);
        // A setting with a default must be written with that same value, or leaving it out would
        // change how the program behaves. The member pointers have different types, so the generic
        // lambda is instantiated for each kind.
        if (field.rule.default_in_array)
            std::visit([&](auto member) { EXPECT_TRUE(read.windows[0].*member == defaults.*member); }, field.member);
    }
    // The loop above finds settings the tool forgot; this one finds keys it writes that the table
    // doesn't have. The reader skips unknown keys silently, so read_ok() wouldn't notice them.
    for (const auto& [key, value] : written.items()) EXPECT_TRUE(keys.contains(key)) << key << " is no window setting";
}

}  // namespace
