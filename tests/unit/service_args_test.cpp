#include "platform/services/service_args.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(ServiceArgs, ReadsNamedArgumentsWithTheCommandsTexts) {
    json args = {{"label", "quab"}, {"value", true}, {"paths", {"a", "b"}}, {"n", 3}, {"bad", {"a", 1}}};
    EXPECT_EQ(*platform::text_arg(args, "close", "label"), "quab");
    EXPECT_TRUE(*platform::bool_arg(args, "set_fullscreen", "value"));
    EXPECT_EQ(*platform::text_list_arg(args, "join", "paths"), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(platform::optional_text_arg(args, "basename", "ext")->has_value());
    EXPECT_FALSE(platform::optional_text_arg(json{{"ext", nullptr}}, "basename", "ext")->has_value());

    struct Case { platform::Result<void> (*read)(const json&); json args; const char* text; };
    auto text = [](const json& a) -> platform::Result<void> {
        auto r = platform::text_arg(a, "close", "label");
        if (!r) return platform::fail(r.error());
        return {};
    };
    auto flag = [](const json& a) -> platform::Result<void> {
        auto r = platform::bool_arg(a, "set_fullscreen", "value");
        if (!r) return platform::fail(r.error());
        return {};
    };
    auto list = [](const json& a) -> platform::Result<void> {
        auto r = platform::text_list_arg(a, "join", "paths");
        if (!r) return platform::fail(r.error());
        return {};
    };
    const Case cases[] = {
        {text, json::object(), "invalid args `label` for command `close`: command close missing required key label"},
        {text, json::array(), "invalid args `label` for command `close`: command close missing required key label"},
        {text, {{"label", 3}}, "invalid args `label` for command `close`: invalid type: integer `3`, expected a string"},
        {text, {{"label", nullptr}}, "invalid args `label` for command `close`: invalid type: null, expected a string"},
        {flag, {{"value", "true"}},
         "invalid args `value` for command `set_fullscreen`: invalid type: string \"true\", expected a boolean"},
        {flag, {{"value", 1.5}},
         "invalid args `value` for command `set_fullscreen`: invalid type: floating point `1.5`, expected a boolean"},
        {list, {{"paths", "a"}}, "invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence"},
        {list, {{"paths", {"a", false}}},
         "invalid args `paths` for command `join`: invalid type: boolean `false`, expected a string"},
    };
    for (const auto& c : cases) {
        auto result = c.read(c.args);
        ASSERT_FALSE(result) << c.args.dump();
        EXPECT_EQ(result.error(), c.text);
    }
}

TEST(ServiceArgs, RecordOfTexts) {
    const std::vector<platform::TextField> fields = {{"title", true}, {"body", false}, {"icon", false}};
    auto read = [&](const json& args) { return platform::text_record_arg(args, "notify", "options", "Options", fields); };
    EXPECT_EQ(*read({{"options", {{"title", "T"}, {"body", "B"}, {"icon", "I"}, {"extra", 1}}}}),
              (std::vector<std::string>{"T", "B", "I"}));
    EXPECT_EQ(*read({{"options", {{"title", "T"}, {"body", nullptr}}}}), (std::vector<std::string>{"T", "", ""}));
    const std::pair<json, const char*> refused[] = {
        {json::object(), "invalid args `options` for command `notify`: command notify missing required key options"},
        {{{"options", "T"}}, "invalid args `options` for command `notify`: invalid type: string \"T\", expected struct Options"},
        {{{"options", {{"body", "B"}}}}, "invalid args `options` for command `notify`: missing field `title`"},
        {{{"options", {{"title", nullptr}}}}, "invalid args `options` for command `notify`: invalid type: null, expected a string"},
        {{{"options", {{"title", "T"}, {"icon", 2}}}},
         "invalid args `options` for command `notify`: invalid type: integer `2`, expected a string"},
    };
    for (const auto& [args, text] : refused) {
        auto result = read(args);
        ASSERT_FALSE(result) << args.dump();
        EXPECT_EQ(result.error(), text);
    }
}

}  // namespace
