/*
 * Reads typed arguments out of a command's JSON and words the failures. The public readers look up
 * a key with find or required, check its type, and return either the value or an error naming both
 * key and command. Text takes the same path through text_of whether it stands alone, in a list or
 * in a record, so its checks and messages agree.
 */
#include "platform/services/service_args.h"

#include "platform/policy/page_message.h"

namespace platform {

namespace {

using Json = nlohmann::json;

// Gives the failures one shape, for example: invalid args `value` for command `set_resizable`:
// invalid type: null, expected a boolean.
std::string wrap(std::string_view key, std::string_view command, std::string_view cause) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(cause);
}

std::string invalid_type(const Json& found, std::string_view expected) {
    return "invalid type: " + describe_json(found) + ", expected " + std::string(expected);
}

// A text argument, or the failure text of its key.
Result<std::string> text_of(const Json& value, std::string_view command, std::string_view key) {
    if (!value.is_string()) return fail(wrap(key, command, invalid_type(value, "a string")));
    const auto& text = value.get_ref<const std::string&>();
    if (has_lone_surrogate(text))
        return fail(wrap(key, command, "invalid value: " + std::string(lone_surrogate_found) + ", expected a string"));
    return text;
}

// Arguments that are not an object count as having no keys, so callers report a missing key. The
// pointer refers into args and is valid only while args lives unchanged.
const Json* find(const Json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(std::string(key));
    return it == args.end() ? nullptr : &*it;
}

// Only presence is checked: a null value is found and left for the caller's type check to refuse.
Result<const Json*> required(const Json& args, std::string_view command, std::string_view key) {
    const Json* value = find(args, key);
    if (!value)
        return fail(wrap(key, command, "command " + std::string(command) + " missing required key " + std::string(key)));
    return value;
}

}  // namespace

// Names a value for error texts, with its content for scalars but only the kind for maps and
// sequences, which keeps messages short.
std::string describe_json(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
        case Json::value_t::string:
            // Lone surrogates are replaced first, and dump then adds the quotes and escapes; its
            // replace handler substitutes invalid UTF-8 where the default would throw.
            return "string " + Json(replace_lone_surrogates(value.get<std::string>())).dump(-1, ' ', false, Json::error_handler_t::replace);
        case Json::value_t::object: return "map";
        case Json::value_t::array: return "sequence";
        default: return "null";
    }
}

Result<std::string> text_arg(const Json& args, std::string_view command, std::string_view key) {
    auto value = required(args, command, key);
    if (!value) return Err{value.error()};
    return text_of(**value, command, key);
}

// Absent and null both mean "not given" and succeed with nullopt; a value of another type is still
// an error.
Result<std::optional<std::string>> optional_text_arg(const Json& args, std::string_view command,
                                                     std::string_view key) {
    const Json* value = find(args, key);
    if (!value || value->is_null()) return std::optional<std::string>{};
    auto text = text_of(*value, command, key);
    if (!text) return Err{text.error()};
    return std::optional<std::string>(std::move(*text));
}

// Accepts JSON booleans only: 1 or "true" is refused.
Result<bool> bool_arg(const Json& args, std::string_view command, std::string_view key) {
    auto value = required(args, command, key);
    if (!value) return Err{value.error()};
    if (!(*value)->is_boolean()) return fail(wrap(key, command, invalid_type(**value, "a boolean")));
    return (*value)->get<bool>();
}

// Stops at the first item that is not acceptable text; the error names the list's key, not the
// item's position. An empty list is valid.
Result<std::vector<std::string>> text_list_arg(const Json& args, std::string_view command, std::string_view key) {
    auto value = required(args, command, key);
    if (!value) return Err{value.error()};
    if (!(*value)->is_array()) return fail(wrap(key, command, invalid_type(**value, "a sequence")));
    std::vector<std::string> out;
    for (const Json& item : **value) {
        auto text = text_of(item, command, key);
        if (!text) return Err{text.error()};
        out.push_back(std::move(*text));
    }
    return out;
}

// Returns one string per field in the order of `fields`, so callers can pick results by position.
Result<std::vector<std::string>> text_record_arg(const Json& args, std::string_view command, std::string_view key,
                                                 std::string_view record, const std::vector<TextField>& fields) {
    auto value = required(args, command, key);
    if (!value) return Err{value.error()};
    const Json& object = **value;
    if (!object.is_object())
        return fail(wrap(key, command, invalid_type(object, "struct " + std::string(record))));
    std::vector<std::string> out;
    for (const TextField& field : fields) {
        const Json* member = find(object, field.name);
        // A null in a required field gets past this test and fails in text_of as a wrong type, so
        // "missing field" is reported only for an absent one.
        if (!member || (member->is_null() && !field.required)) {
            if (field.required) return fail(wrap(key, command, "missing field `" + std::string(field.name) + "`"));
            // An empty string holds the place of an optional field not given, keeping later
            // results at their positions.
            out.emplace_back();
            continue;
        }
        auto text = text_of(*member, command, key);
        if (!text) return Err{text.error()};
        out.push_back(std::move(*text));
    }
    return out;
}

}  // namespace platform
