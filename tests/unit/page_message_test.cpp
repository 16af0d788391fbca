/*
 * Checks how text sent by a page becomes a JSON value and then a call with token, name, arguments
 * and href. The PageJson tests hold read_page_json to the results of nlohmann's parser, except
 * that it keeps lone surrogates, and to coping with very deep nesting. The PageMessage test covers
 * decode_page_message, which is lenient about the kinds of members but refuses text that is not
 * one JSON object.
 */
#include "platform/policy/page_message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;
using platform::decode_page_message;
using platform::read_page_json;

TEST(PageJson, ReadsWhatTheUsualReaderReads) {
    // The same values, and the same kinds of numbers, as nlohmann's own reader.
    const char* texts[] = {
        "null",
        "true",
        "false",
        "0",
        "-0",
        "7",
        "-7",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "1.5",
        "-2.5e-3",
        "1E3",
        "\"\"",
        "\"a\\\"b\\\\c\\/d\"",
        "\"\\b\\f\\n\\r\\t\"",
        "\"\\u00e9\\u20ac\"",
        "\"\\ud83d\\ude00\"",
        "\"\xc3\xa9\xf0\x9f\x98\x80\"",
        "[]",
        "{}",
        " [1, [2, {\"a\": [3, {}]}], \"x\"] ",
        "{\"a\": 1, \"a\": 2}",
        "{\"k\": {\"l\": [null, true]}, \"m\": []}",
    };
    for (const char* text : texts) {
        auto read = read_page_json(text);
        ASSERT_TRUE(read) << text;
        json expected = json::parse(text);
        EXPECT_EQ(*read, expected) << text;
        // Equality in nlohmann::json ignores the kind of number, so 7 equals 7.0; the type is
        // compared separately. It matters at the limits: 18446744073709551615 is still an unsigned
        // integer, one more is a float.
        EXPECT_EQ(read->type(), expected.type()) << text;
    }
}

TEST(PageJson, RefusesWhatIsNotJson) {
    const char* texts[] = {
        "",
        " ",
        "nul",
        "tru",
        "01",
        "1.",
        ".5",
        "-",
        "1e",
        "+1",
        "1e999",
        "[1,]",
        "[1 2]",
        "{\"a\"}",
        "{\"a\":}",
        "{a:1}",
        "{\"a\":1,}",
        "[",
        "]",
        "{",
        "\"abc",
        "\"\\x\"",
        "\"\\u12\"",
        "\"\\u12g4\"",
        "\"tab\there\"",
        "\"\xff\"",
        "\"\xc3\"",
        "\"\xed\xa0\x80\"",
        "\"\xc0\xaf\"",
        "1 2",
        "[] x",
        "NaN",
        "'a'",
    };
    for (const char* text : texts) EXPECT_FALSE(read_page_json(text)) << text;
}

TEST(PageJson, KeepsALoneSurrogateForTheReaderOfThatStringAlone) {
    const struct {
        const char* text;
        // A lone surrogate is kept as the three bytes its number would take in UTF-8: U+D800 gives
        // ed a0 80. Literals are split after such bytes because a following b or A would be read
        // as part of the hex escape.
        std::string value;
    } cases[] = {
        {"\"a\\ud800b\"", "a\xed\xa0\x80"
                          "b"},
        {"\"\\udc00\"", "\xed\xb0\x80"},
        {"\"\\udbff\\udbff\"", "\xed\xaf\xbf\xed\xaf\xbf"},  // two high surrogates, no pair
        {"\"\\ud800\\u0041\"", "\xed\xa0\x80"
                               "A"},                         // a high one before a plain escape
        {"\"\\ude00\\ud83d\"", "\xed\xb8\x80\xed\xa0\xbd"},  // the pair the wrong way round
        {"\"\\ud83d\\ude00\"", "\xf0\x9f\x98\x80"},          // a pair is one character
    };
    for (const auto& c : cases) {
        auto read = read_page_json(c.text);
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(read->get<std::string>(), c.value) << c.text;
        EXPECT_EQ(platform::has_lone_surrogate(c.value), c.value != "\xf0\x9f\x98\x80") << c.text;
    }
    // U+D7FF shares the lead byte ed with the surrogates, so the second byte has to decide: 9f
    // here, a0 or more for a surrogate.
    EXPECT_FALSE(platform::has_lone_surrogate("\xed\x9f\xbf plain \xe2\x82\xac"));  // U+D7FF is no surrogate
}

TEST(PageJson, NestingCostsNoStack) {
    // A reader that called itself for each bracket would need 200000 nested calls. The last check
    // drops one closing bracket, so the depth must also be counted exactly.
    const std::size_t depth = 200000;
    std::string text = std::string(depth, '[') + std::string(depth, ']');
    auto read = read_page_json(text);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->is_array());
    EXPECT_FALSE(read_page_json(std::string(depth, '[') + std::string(depth - 1, ']')));
}

TEST(PageMessage, DecodesTheMembersOfTheMessage) {
    auto call = decode_page_message(R"({"t":"tok","n":"set_zoom","a":{"percent":100},"h":"http://127.0.0.1/"})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->token, "tok");
    EXPECT_EQ(call->name, "set_zoom");
    EXPECT_EQ(call->args, json({{"percent", 100}}));
    EXPECT_EQ(call->href, "http://127.0.0.1/");

    // Members of another kind count as empty; a missing argument object is null.
    auto odd = decode_page_message(R"({"t":7,"n":{"toString":1},"h":null})");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->token, "");
    EXPECT_EQ(odd->name, "");
    EXPECT_EQ(odd->href, "");
    EXPECT_TRUE(odd->args.is_null());

    // A lone surrogate in a key or a value no one reads leaves the call whole.
    auto unread = decode_page_message(R"({"t":"tok","n":"set_zoom","a":{"percent":100,"x\udc00":"\ud800"},"h":""})");
    ASSERT_TRUE(unread);
    EXPECT_EQ(unread->args["percent"], 100);

    // The first four texts are valid JSON but not objects, the last two are not valid JSON. Both
    // kinds give the same error, so a caller cannot tell them apart by its text.
    for (const char* text : {"42", "\"text\"", "[]", "null", "{", "{\"t\":\"x\"} trailing"}) {
        auto refused = decode_page_message(text);
        ASSERT_FALSE(refused) << text;
        EXPECT_EQ(refused.error(), "invalid page call");
    }
}

}  // namespace
