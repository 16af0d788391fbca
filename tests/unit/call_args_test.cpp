// The one argument reader, as the service commands and the program's commands read their arguments.
#include "platform/policy/call_args.h"

#include <functional>

#include <gtest/gtest.h>

#include "platform/policy/page_message.h"
#include "platform/services/notifications.h"
#include "src/app/invoke/params.h"

namespace {

using nlohmann::json;
using platform::Result;

// Turns a value that was read into JSON, so one table can compare texts, numbers, lists and
// records alike. The overloads below take over for optionals and for the record types.
template <class T>
json as_json(const T& value) {
    return json(value);
}
// More specialised than the template above, so it is chosen for optionals. None becomes JSON null,
// which is why a missing key and an explicit null can share the expected answer nullptr.
template <class T>
json as_json(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}
// A plain function wins over the templates for its exact type. The language is optional and goes
// through as_json to become null when absent.
json as_json(const quab::DownloadFileParams& p) {
    return {{"url", p.url}, {"filename", p.filename}, {"language", as_json(p.language)}};
}
// The three fields are plain texts here, whereas body and icon in the service's record below are
// optional.
json as_json(const quab::NotificationParams& p) { return {{"title", p.title}, {"body", p.body}, {"icon", p.icon}}; }
json as_json(const platform::NotificationOptions& o) {
    return {{"title", o.title}, {"body", as_json(o.body)}, {"icon", as_json(o.icon)}};
}

// One argument of one command, its value given back as JSON.
struct Reader {
    // The command and key serve twice: they go to read_arg and they build the expected error text.
    const char* command;
    const char* key;
    // Hides the argument's type, so readers of different types fit in one table.
    std::function<Result<json>(const json& args)> read;
};

// Binds one argument type to a command and key. The lambda copies only the two pointers, so the
// names have to outlive the reader; the string literals used here do.
template <class T>
Reader reader(const char* command, const char* key) {
    return {command, key, [=](const json& args) -> Result<json> {
                auto value = platform::read_arg<T>(args, command, key);
                // The error text is passed on unchanged, because the test compares it in full.
                if (!value) return platform::fail(value.error());
                return as_json(*value);
            }};
}

struct Answer {
    // Empty when a refusal is expected. A JSON null counts as a value here: it is the expected
    // answer for an optional argument that is absent.
    std::optional<json> value;
    std::string cause;  // of a refusal, before the reader wraps it
};
// Taking json lets a row write its answer as a braced list: {"a", "b"} becomes an array, while a
// list of pairs that each start with a text becomes an object.
Answer read_as(json value) { return {std::move(value), ""}; }
Answer refused(std::string cause) { return {std::nullopt, std::move(cause)}; }

struct Case {
    // A reference, so the readers have to be declared before the table and live as long as it
    // does.
    const Reader& reader;
    const char* args;  // as the page posts it
    Answer answer;
};

TEST(CallArgs, EveryCallerReadsByTheSameRules) {
    // The service commands' arguments.
    const Reader label = reader<std::string>("close", "label");
    const Reader value = reader<bool>("set_fullscreen", "value");
    // Elements are checked one by one, so ["a",false] is refused for the element false and not for
    // the list. A single text is not taken as a list of one.
    const Reader paths = reader<std::vector<std::string>>("join", "paths");
    const Reader ext = reader<std::optional<std::string>>("basename", "ext");
    // Unknown keys such as extra are ignored, but title has to be there and be a text. An array is
    // refused even with its values in field order, unlike the program's records.
    const Reader options = reader<platform::NotificationOptions>("notify", "options");
    // The program's commands' arguments.
    const Reader mode = reader<std::string>("update_theme_mode", "mode");
    // Integers are accepted and converted, up to the largest unsigned 64-bit value. A numeric text
    // such as "100" is not, and the key is matched with its case, so Percent counts as missing.
    const Reader percent = reader<double>("set_zoom", "percent");
    // The required form of the count, used to show that the smallest signed 64-bit value is
    // accepted.
    const Reader count = reader<std::int64_t>("set_dock_badge", "count");
    // The same command and key read as an optional. That changes the answer for arguments that are
    // not an object: null and [3] have no keys, so they give none where a required argument would
    // be reported missing. A float is refused even when whole, as with 3.0. One past the signed
    // maximum is still an integer and is called an invalid value; 100000000000000000000 does not
    // fit 64 bits, arrives as a float and is called an invalid type.
    const Reader optional_count = reader<std::optional<std::int64_t>>("set_dock_badge", "count");
    const Reader badge_label = reader<std::optional<std::string>>("set_dock_badge_label", "label");
    // By name, language may be left out. By position it may not: ["u","f"] has the wrong length
    // and ["u","f",null] is needed. Elements are read before surplus ones are noticed, so
    // [1,"f","en","x"] is refused for the integer 1, while ["u","f","en","x"] is refused for its
    // length.
    const Reader download = reader<quab::DownloadFileParams>("download_file", "params");
    // The icon is required, unlike in the service's record: an empty text is accepted, but null or
    // a missing key is refused.
    const Reader notification = reader<quab::NotificationParams>("send_notification", "params");

    // The cause for an absent key, built from the reader's own names. For the label reader it is:
    // command close missing required key label.
    const auto missing = [](const Reader& r) {
        return refused("command " + std::string(r.command) + " missing required key " + r.key);
    };
    // Shared by the rows that give a null language by name and by position, which must read alike.
    const json no_download_language = {{"url", "u"}, {"filename", "f"}, {"language", nullptr}};

    // Each row gives a reader, the posted text and the answer. Required and optional forms, and
    // service and program commands, are mixed on purpose of comparison: rows with the same fault
    // expect the same cause whichever command reads them.
    const Case cases[] = {
        // Texts. An argument object that is not an object has no keys.
        {label, R"({"label":"quab","value":true,"n":3,"bad":["a",1]})", read_as("quab")},
        {mode, R"({"mode":"dark","other":1})", read_as("dark")},
        {label, R"({})", missing(label)},
        {label, R"([])", missing(label)},
        {mode, R"(null)", missing(mode)},
        {mode, R"("mode")", missing(mode)},
        {label, R"({"label":3})", refused("invalid type: integer `3`, expected a string")},
        {label, R"({"label":null})", refused("invalid type: null, expected a string")},
        {mode, R"({"mode":true})", refused("invalid type: boolean `true`, expected a string")},
        {mode, R"({"mode":["dark"]})", refused("invalid type: sequence, expected a string")},
        {mode, R"({"mode":{}})", refused("invalid type: map, expected a string")},
        {mode, R"({"mode":"dark\ud800"})", refused("invalid value: string with a lone surrogate, expected a string")},

        // Optional texts: missing or null is none.
        {ext, R"({"path":"/x"})", read_as(nullptr)},
        {ext, R"({"ext":null})", read_as(nullptr)},
        {badge_label, R"({"label":" 42 "})", read_as(" 42 ")},
        {badge_label, R"({"label":""})", read_as("")},
        {badge_label, R"({"label":null})", read_as(nullptr)},
        {badge_label, R"({})", read_as(nullptr)},
        {badge_label, R"({"label":5})", refused("invalid type: integer `5`, expected a string")},
        {badge_label, R"({"label":{"text":"5"}})", refused("invalid type: map, expected a string")},

        // Switches and text lists.
        {value, R"({"value":true})", read_as(true)},
        {value, R"({"value":"true"})", refused("invalid type: string \"true\", expected a boolean")},
        {value, R"({"value":1.5})", refused("invalid type: floating point `1.5`, expected a boolean")},
        {paths, R"({"paths":["a","b"]})", read_as({"a", "b"})},
        {paths, R"({"paths":"a"})", refused("invalid type: string \"a\", expected a sequence")},
        {paths, R"({"paths":["a",false]})", refused("invalid type: boolean `false`, expected a string")},

        // Numbers: any JSON number for f64, integers in the signed range for i64.
        {percent, R"({"percent":10})", read_as(10.0)},
        {percent, R"({"percent":-5})", read_as(-5.0)},
        {percent, R"({"percent":1e308})", read_as(1e308)},
        {percent, R"({"percent":12.5})", read_as(12.5)},
        {percent, R"({"percent":18446744073709551615})", read_as(18446744073709551615.0)},
        {percent, R"({})", missing(percent)},
        {percent, R"({"Percent":100})", missing(percent)},
        {percent, R"([100])", missing(percent)},
        {percent, R"({"percent":"100"})", refused(R"(invalid type: string "100", expected f64)")},
        {percent, R"({"percent":null})", refused("invalid type: null, expected f64")},
        {count, R"({"count":-9223372036854775808})", read_as(INT64_MIN)},
        {optional_count, R"({"count":3})", read_as(3)},
        {optional_count, R"({"count":-3})", read_as(-3)},
        {optional_count, R"({"count":0})", read_as(0)},
        {optional_count, R"({"count":9223372036854775807})", read_as(INT64_MAX)},
        {optional_count, R"({"count":null})", read_as(nullptr)},
        {optional_count, R"({})", read_as(nullptr)},
        {optional_count, R"(null)", read_as(nullptr)},
        {optional_count, R"([3])", read_as(nullptr)},
        {optional_count, R"({"count":3.5})", refused("invalid type: floating point `3.5`, expected i64")},
        {optional_count, R"({"count":3.0})", refused("invalid type: floating point `3.0`, expected i64")},
        {optional_count, R"({"count":"3"})", refused(R"(invalid type: string "3", expected i64)")},
        {optional_count, R"({"count":false})", refused("invalid type: boolean `false`, expected i64")},
        {optional_count, R"({"count":9223372036854775808})",
         refused("invalid value: integer `9223372036854775808`, expected i64")},
        // Beyond the unsigned range the reader sees a float.
        {optional_count, R"({"count":100000000000000000000})",
         refused("invalid type: floating point `1e+20`, expected i64")},

        // A found value is named the same way for every caller.
        {value, R"({"value":"a\u0001\b\u007f\"\n"})",
         refused(R"(invalid type: string "a\u{1}\u{8}\u{7f}\"\n", expected a boolean)")},
        {percent, R"({"percent":"a\u0001"})", refused(R"(invalid type: string "a\u{1}", expected f64)")},
        {value, R"({"value":1e15})", refused("invalid type: floating point `1000000000000000.0`, expected a boolean")},
        {optional_count, R"({"count":0.00001})", refused("invalid type: floating point `0.00001`, expected i64")},
        {value, R"({"value":"\ud800"})", refused("invalid type: string \"\xef\xbf\xbd\", expected a boolean")},
        {percent, R"({"percent":"x\udc00"})", refused("invalid type: string \"x\xef\xbf\xbd\", expected f64")},

        // The service's record: by name only; body and icon may be missing or null.
        {options, R"({"options":{"title":"T","body":"B","icon":"I","extra":1}})",
         read_as({{"title", "T"}, {"body", "B"}, {"icon", "I"}})},
        {options, R"({"options":{"title":"T","body":null}})",
         read_as({{"title", "T"}, {"body", nullptr}, {"icon", nullptr}})},
        {options, R"({})", missing(options)},
        {options, R"({"options":"T"})", refused(R"(invalid type: string "T", expected struct NotificationOptions)")},
        {options, R"({"options":["T","B","I"]})",
         refused("invalid type: sequence, expected struct NotificationOptions")},
        {options, R"({"options":{"body":"B"}})", refused("missing field `title`")},
        {options, R"({"options":{"title":null}})", refused("invalid type: null, expected a string")},
        {options, R"({"options":{"title":"T","icon":2}})", refused("invalid type: integer `2`, expected a string")},

        // The program's records: by name, or by position from an array of exactly three.
        {download, R"({"params":{"url":"https://a.b/f.pdf","filename":"f.pdf"}})",
         read_as({{"url", "https://a.b/f.pdf"}, {"filename", "f.pdf"}, {"language", nullptr}})},
        {download, R"({"params":{"url":"u","filename":"f","language":null,"size":[1,2]}})",
         read_as(no_download_language)},
        {download, R"({"params":{"url":"u","filename":"","language":"zh-CN"}})",
         read_as({{"url", "u"}, {"filename", ""}, {"language", "zh-CN"}})},
        {download, R"({"params":["u","f","en"]})", read_as({{"url", "u"}, {"filename", "f"}, {"language", "en"}})},
        {download, R"({"params":["u","f",null]})", read_as(no_download_language)},
        {download, R"({"params":{"URL":"u","filename":"f"}})", refused("missing field `url`")},
        {download, R"({"params":{"url":"u"}})", refused("missing field `filename`")},
        {download, R"({"params":{}})", refused("missing field `url`")},
        {download, R"({"params":{"url":1,"filename":"f"}})", refused("invalid type: integer `1`, expected a string")},
        {download, R"({"params":{"url":null,"filename":"f"}})", refused("invalid type: null, expected a string")},
        // Keys are visited in order, so a bad value is found before a missing field.
        {download, R"({"params":{"filename":3}})", refused("invalid type: integer `3`, expected a string")},
        {download, R"({"params":{"url":"u","filename":"f","language":5}})",
         refused("invalid type: integer `5`, expected a string")},
        {download, R"({"params":{"url":"https://a.b/\ud800","filename":"f"}})",
         refused("invalid value: string with a lone surrogate, expected a string")},
        {download, R"({"params":["u","f"]})",
         refused("invalid length 2, expected struct DownloadFileParams with 3 elements")},
        {download, R"({"params":[]})", refused("invalid length 0, expected struct DownloadFileParams with 3 elements")},
        {download, R"({"params":["u","f","en","x"]})", refused("invalid length 4, expected fewer elements in array")},
        {download, R"({"params":[1,"f","en","x"]})", refused("invalid type: integer `1`, expected a string")},
        {download, R"({"params":"https://a.b/f"})",
         refused(R"(invalid type: string "https://a.b/f", expected struct DownloadFileParams)")},
        {download, R"({"params":null})", refused("invalid type: null, expected struct DownloadFileParams")},
        {download, R"({"params":7})", refused("invalid type: integer `7`, expected struct DownloadFileParams")},
        {download, R"(null)", missing(download)},
        {notification, R"({"params":{"title":"T","body":"","icon":""}})",
         read_as({{"title", "T"}, {"body", ""}, {"icon", ""}})},
        {notification, R"({"params":["T","B","https://a.b/i.png"]})",
         read_as({{"title", "T"}, {"body", "B"}, {"icon", "https://a.b/i.png"}})},
        {notification, R"({"params":{"title":"T","body":"B"}})", refused("missing field `icon`")},
        {notification, R"({"params":{"title":"T","body":"B","icon":null}})",
         refused("invalid type: null, expected a string")},
        {notification, R"({"params":"hello"})",
         refused(R"(invalid type: string "hello", expected struct NotificationParams)")},
        {notification, R"({"params":["T","B"]})",
         refused("invalid length 2, expected struct NotificationParams with 3 elements")},
        {notification, R"({"params":["T","B","I","X"]})",
         refused("invalid length 4, expected fewer elements in array")},
    };
    for (const Case& c : cases) {
        // The rows pass through the page's own JSON reader, so numbers and lone surrogates reach
        // read_arg in the form that reader gives them.
        auto args = platform::read_page_json(c.args);
        ASSERT_TRUE(args) << c.args << ": " << args.error();
        auto read = c.reader.read(*args);
        if (c.answer.value) {
            ASSERT_TRUE(read) << c.reader.command << " " << c.args << ": " << read.error();
            // Compared as JSON, so the order in which a record's fields are listed does not
            // matter.
            EXPECT_EQ(*read, *c.answer.value) << c.reader.command << " " << c.args;
        } else {
            // When a value comes back where a refusal was due, it is printed to show what was
            // accepted.
            ASSERT_FALSE(read) << c.reader.command << " " << c.args << ": " << read->dump();
            // The cause is wrapped with key and command. A label of 3 for close gives: invalid
            // args `label` for command `close`: invalid type: integer `3`, expected a string.
            EXPECT_EQ(read.error(), "invalid args `" + std::string(c.reader.key) + "` for command `" +
                                        c.reader.command + "`: " + c.answer.cause)
                << c.args;
        }
    }
}

}  // namespace
