/*
 * Checks how read_arg takes one named argument of a command out of the JSON arguments and turns it
 * into a C++ value. The type asked for sets the rules: plain types and parameter structs must be
 * present, while std::optional accepts a missing key or null. A test parses its JSON, calls
 * read_arg with command and key, and compares the value or the error text. Error texts are built
 * by wrapped() and compared in full, apart from one float whose digits are left open, so a change
 * of wording fails here.
 */
#include "src/app/invoke/params.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using quab::read_arg;

// Builds the frame that the expected errors share, with the cause last. A missing key therefore
// names the command twice: invalid args `percent` for command `set_zoom`: command set_zoom missing
// required key percent.
std::string wrapped(const char* key, const char* command, const std::string& cause) {
    return "invalid args `" + std::string(key) + "` for command `" + command + "`: " + cause;
}

// json::parse throws on malformed text, so a slip in a test case fails the test before read_arg is
// reached.
json parse(const char* text) { return json::parse(text); }

TEST(ReadArg, RequiredTextAndNumber) {
    auto mode = read_arg<std::string>(parse(R"({"mode":"dark","other":1})"), "update_theme_mode", "mode");
    ASSERT_TRUE(mode);
    EXPECT_EQ(*mode, "dark");

    struct Case { const char* args; double percent; };
    // A double accepts integers of either sign as well as fractions. 18446744073709551615 has no
    // exact double and rounds to 18446744073709551616; the expected literal rounds the same way,
    // so the two compare equal.
    for (const Case& c : {Case{R"({"percent":10})", 10}, Case{R"({"percent":-5})", -5}, Case{R"({"percent":1e308})", 1e308},
                          Case{R"({"percent":12.5})", 12.5}, Case{R"({"percent":18446744073709551615})", 18446744073709551615.0}}) {
        auto percent = read_arg<double>(parse(c.args), "set_zoom", "percent");
        ASSERT_TRUE(percent) << c.args;
        EXPECT_EQ(*percent, c.percent) << c.args;
    }

    auto count = read_arg<std::int64_t>(parse(R"({"count":-9223372036854775808})"), "set_dock_badge", "count");
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, INT64_MIN);
}

TEST(ReadArg, RequiredFailures) {
    struct Case { const char* args; const char* command; const char* key; std::string cause; };
    // Two kinds of failure are kept apart: a key that is not there, where Percent does not count
    // as percent, and a key whose value has the wrong kind. For a required argument null belongs
    // to the second kind, not the first.
    const Case cases[] = {
        {R"({})", "set_zoom", "percent", "command set_zoom missing required key percent"},
        {R"({"Percent":100})", "set_zoom", "percent", "command set_zoom missing required key percent"},
        // An argument object that is not an object has no keys.
        {R"([100])", "set_zoom", "percent", "command set_zoom missing required key percent"},
        {R"(null)", "update_theme_mode", "mode", "command update_theme_mode missing required key mode"},
        {R"("mode")", "update_theme_mode", "mode", "command update_theme_mode missing required key mode"},
        {R"({"percent":"100"})", "set_zoom", "percent", R"(invalid type: string "100", expected f64)"},
        {R"({"percent":null})", "set_zoom", "percent", "invalid type: null, expected f64"},
        {R"({"mode":null})", "update_theme_mode", "mode", "invalid type: null, expected a string"},
        {R"({"mode":true})", "update_theme_mode", "mode", "invalid type: boolean `true`, expected a string"},
        {R"({"mode":["dark"]})", "update_theme_mode", "mode", "invalid type: sequence, expected a string"},
        {R"({"mode":{}})", "update_theme_mode", "mode", "invalid type: map, expected a string"},
    };
    for (const auto& c : cases) {
        json args = parse(c.args);
        // The key picks the type to read: percent as a number, any other key as text. A case for a
        // new numeric key needs a branch here.
        auto error = std::string(c.key) == "percent" ? read_arg<double>(args, c.command, c.key).error()
                                                     : read_arg<std::string>(args, c.command, c.key).error();
        EXPECT_EQ(error, wrapped(c.key, c.command, c.cause)) << c.args;
    }
}

TEST(ReadArg, OptionalCount) {
    // A null cause means that the read must succeed with count, which may itself be nullopt; with
    // a cause set, count is not looked at.
    struct Case { const char* args; std::optional<std::int64_t> count; const char* cause; };
    // A missing key, a null value and arguments that are not an object all succeed with nullopt. A
    // value that is present must be an integer: 3.0 is refused although it is whole.
    // 9223372036854775808 is one above INT64_MAX, so it has the right kind but not the right range
    // and gives invalid value instead of invalid type.
    const Case cases[] = {
        {R"({"count":3})", 3, nullptr},
        {R"({"count":-3})", -3, nullptr},
        {R"({"count":0})", 0, nullptr},
        {R"({"count":9223372036854775807})", INT64_MAX, nullptr},
        {R"({"count":null})", std::nullopt, nullptr},
        {R"({})", std::nullopt, nullptr},
        {R"(null)", std::nullopt, nullptr},
        {R"([3])", std::nullopt, nullptr},
        {R"({"count":3.5})", std::nullopt, "invalid type: floating point `3.5`, expected i64"},
        {R"({"count":3.0})", std::nullopt, "invalid type: floating point `3.0`, expected i64"},
        {R"({"count":"3"})", std::nullopt, R"(invalid type: string "3", expected i64)"},
        {R"({"count":9223372036854775808})", std::nullopt, "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"count":false})", std::nullopt, "invalid type: boolean `false`, expected i64"},
    };
    for (const auto& c : cases) {
        auto count = read_arg<std::optional<std::int64_t>>(parse(c.args), "set_dock_badge", "count");
        if (c.cause) {
            ASSERT_FALSE(count) << c.args;
            EXPECT_EQ(count.error(), wrapped("count", "set_dock_badge", c.cause)) << c.args;
        } else {
            ASSERT_TRUE(count) << c.args << ": " << count.error();
            EXPECT_EQ(*count, c.count) << c.args;
        }
    }
    // Beyond the unsigned range the reader sees a float.
    auto huge = read_arg<std::optional<std::int64_t>>(parse(R"({"count":100000000000000000000})"), "set_dock_badge",
                                                      "count");
    ASSERT_FALSE(huge);
    // Only the start is compared, so the way the float is written stays open. This works because
    // wrapped() puts the cause last, and a cause cut short still gives a true prefix of the
    // message.
    EXPECT_TRUE(huge.error().starts_with(wrapped("count", "set_dock_badge", "invalid type: floating point `")))
        << huge.error();
}

TEST(ReadArg, OptionalLabel) {
    struct Case { const char* args; std::optional<std::string> label; const char* cause; };
    // An empty label is a value of its own and must not turn into nullopt, and the spaces around
    // 42 are kept. A number is not converted to text.
    const Case cases[] = {
        {R"({"label":" 42 "})", " 42 ", nullptr},
        {R"({"label":""})", "", nullptr},
        {R"({"label":null})", std::nullopt, nullptr},
        {R"({})", std::nullopt, nullptr},
        {R"({"label":5})", std::nullopt, "invalid type: integer `5`, expected a string"},
        {R"({"label":{"text":"5"}})", std::nullopt, "invalid type: map, expected a string"},
    };
    for (const auto& c : cases) {
        auto label = read_arg<std::optional<std::string>>(parse(c.args), "set_dock_badge_label", "label");
        if (c.cause) {
            ASSERT_FALSE(label) << c.args;
            EXPECT_EQ(label.error(), wrapped("label", "set_dock_badge_label", c.cause)) << c.args;
        } else {
            ASSERT_TRUE(label) << c.args << ": " << label.error();
            EXPECT_EQ(*label, c.label) << c.args;
        }
    }
}

TEST(ReadArg, DownloadFileParams) {
    struct Case {
        const char* params;
        const char* url;
        const char* filename;
        std::optional<std::string> language;
    };
    // The parameters may come as an object or as an array in the order url, filename, language. In
    // an object an unknown key such as size is ignored and language may be left out; in either
    // form a null language reads as nullopt. An empty filename is accepted here.
    const Case accepted[] = {
        {R"({"url":"https://a.b/f.pdf","filename":"f.pdf"})", "https://a.b/f.pdf", "f.pdf", std::nullopt},
        {R"({"url":"u","filename":"f","language":null,"size":[1,2]})", "u", "f", std::nullopt},
        {R"({"url":"u","filename":"","language":"zh-CN"})", "u", "", "zh-CN"},
        {R"(["u","f","en"])", "u", "f", "en"},
        {R"(["u","f",null])", "u", "f", std::nullopt},
    };
    for (const auto& c : accepted) {
        // The braces make an object with the single key params, also when the parsed value is
        // itself an array.
        json args = {{"params", parse(c.params)}};
        auto params = read_arg<quab::DownloadFileParams>(args, "download_file", "params");
        ASSERT_TRUE(params) << c.params << ": " << params.error();
        EXPECT_EQ(params->url, c.url);
        EXPECT_EQ(params->filename, c.filename);
        EXPECT_EQ(params->language, c.language);
    }

    struct Refused { const char* params; std::string cause; };
    // These cases fix which error wins when several apply. With both fields missing, url is named
    // first. An array is read element by element before its surplus is noticed, so
    // [1,"f","en","x"] complains about the 1 and not about length 4. An array needs all three
    // elements, so ["u","f"] fails although an object without language passes.
    const Refused refused[] = {
        {R"({"URL":"u","filename":"f"})", "missing field `url`"},
        {R"({"url":"u"})", "missing field `filename`"},
        {R"({})", "missing field `url`"},
        {R"({"url":1,"filename":"f"})", "invalid type: integer `1`, expected a string"},
        {R"({"url":null,"filename":"f"})", "invalid type: null, expected a string"},
        // Keys are visited in order, so a bad value is found before a missing field.
        {R"({"filename":3})", "invalid type: integer `3`, expected a string"},
        {R"({"url":"u","filename":"f","language":5})", "invalid type: integer `5`, expected a string"},
        {R"(["u","f"])", "invalid length 2, expected struct DownloadFileParams with 3 elements"},
        {R"([])", "invalid length 0, expected struct DownloadFileParams with 3 elements"},
        {R"(["u","f","en","x"])", "invalid length 4, expected fewer elements in array"},
        {R"([1,"f","en","x"])", "invalid type: integer `1`, expected a string"},
        {R"("https://a.b/f")", R"(invalid type: string "https://a.b/f", expected struct DownloadFileParams)"},
        {R"(null)", "invalid type: null, expected struct DownloadFileParams"},
        {R"(7)", "invalid type: integer `7`, expected struct DownloadFileParams"},
    };
    for (const auto& c : refused) {
        json args = {{"params", parse(c.params)}};
        auto params = read_arg<quab::DownloadFileParams>(args, "download_file", "params");
        ASSERT_FALSE(params) << c.params;
        EXPECT_EQ(params.error(), wrapped("params", "download_file", c.cause)) << c.params;
    }

    // A default json is null and has no keys, so this is the missing key error. A params key that
    // holds null, as in the table above, is an invalid type instead.
    auto missing = read_arg<quab::DownloadFileParams>(json(), "download_file", "params");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), wrapped("params", "download_file", "command download_file missing required key params"));
}

TEST(ReadArg, NotificationParams) {
    auto read = [](const char* params) {
        return read_arg<quab::NotificationParams>(json{{"params", parse(params)}}, "send_notification", "params");
    };
    // Empty strings count as present, so a notification without body or icon text still has to
    // send both keys.
    auto full = read(R"({"title":"T","body":"","icon":""})");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->title, "T");
    EXPECT_EQ(full->body, "");
    EXPECT_EQ(full->icon, "");

    auto array = read(R"(["T","B","https://a.b/i.png"])");
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->icon, "https://a.b/i.png");

    // Icon is required, unlike language in the download parameters: leaving it out is a missing
    // field, and null is an invalid type. The array form follows the same length rules, with the
    // struct's own name in the message.
    struct Refused { const char* params; std::string cause; };
    const Refused refused[] = {
        {R"({"title":"T","body":"B"})", "missing field `icon`"},
        {R"({"title":"T","body":"B","icon":null})", "invalid type: null, expected a string"},
        {R"("hello")", R"(invalid type: string "hello", expected struct NotificationParams)"},
        {R"(["T","B"])", "invalid length 2, expected struct NotificationParams with 3 elements"},
        {R"(["T","B","I","X"])", "invalid length 4, expected fewer elements in array"},
    };
    for (const auto& c : refused) {
        auto params = read(c.params);
        ASSERT_FALSE(params) << c.params;
        EXPECT_EQ(params.error(), wrapped("params", "send_notification", c.cause)) << c.params;
    }
}

}  // namespace
