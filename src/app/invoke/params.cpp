#include "src/app/invoke/params.h"

#include <array>
#include <limits>
#include <span>

#include <nlohmann/json.hpp>

#include "platform/policy/page_message.h"
#include "src/util/json_text.h"

namespace quab {

namespace {

using Json = nlohmann::json;
using platform::fail;
using platform::Result;

const Json* find_arg(const Json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(std::string(key));
    return it == args.end() ? nullptr : &*it;
}

std::string wrap(std::string_view key, std::string_view command, std::string_view cause) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(cause);
}

Result<std::string> to_text(const Json& value) {
    if (!value.is_string()) return fail(invalid_type(unexpected(value), "a string"));
    const auto& text = value.get_ref<const std::string&>();
    if (platform::has_lone_surrogate(text)) return fail(invalid_value(platform::lone_surrogate_found, "a string"));
    return text;
}

Result<std::int64_t> to_i64(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail(invalid_value(unexpected(value), "i64"));
        return static_cast<std::int64_t>(n);
    }
    return fail(invalid_type(unexpected(value), "i64"));
}

Result<double> to_f64(const Json& value) {
    if (!value.is_number()) return fail(invalid_type(unexpected(value), "f64"));
    return value.get<double>();
}

struct TextField {
    std::string_view name;
    bool optional;  // missing or null gives none
};

using TextSlots = std::vector<std::optional<std::string>>;

Result<std::optional<std::string>> field_value(const TextField& field, const Json& value) {
    if (field.optional && value.is_null()) return std::optional<std::string>{};
    auto text = to_text(value);
    if (!text) return fail(text.error());
    return std::optional<std::string>{std::move(*text)};
}

// A record of text fields, from an object (by field name) or an array (by position).
Result<TextSlots> read_text_record(const Json& value, std::string_view record, std::span<const TextField> fields) {
    TextSlots slots(fields.size());
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (key != fields[i].name) continue;
                auto read = field_value(fields[i], item);
                if (!read) return fail(read.error());
                slots[i] = std::move(*read);
                break;
            }
        }
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!slots[i] && !fields[i].optional) return fail(missing_field(fields[i].name));
        return slots;
    }
    if (value.is_array()) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i >= value.size())
                return fail(invalid_length(i, "struct " + std::string(record) + " with " +
                                                  std::to_string(fields.size()) + " elements"));
            auto read = field_value(fields[i], value[i]);
            if (!read) return fail(read.error());
            slots[i] = std::move(*read);
        }
        if (value.size() > fields.size()) return fail(invalid_length(value.size(), "fewer elements in array"));
        return slots;
    }
    return fail(invalid_type(unexpected(value), "struct " + std::string(record)));
}

constexpr std::array<TextField, 3> kDownloadFields = {{{"url", false}, {"filename", false}, {"language", true}}};
constexpr std::array<TextField, 3> kNotificationFields = {{{"title", false}, {"body", false}, {"icon", false}}};

Result<DownloadFileParams> to_download_params(const Json& value) {
    auto slots = read_text_record(value, "DownloadFileParams", kDownloadFields);
    if (!slots) return fail(slots.error());
    auto& s = *slots;
    return DownloadFileParams{std::move(*s[0]), std::move(*s[1]), std::move(s[2])};
}

Result<NotificationParams> to_notification_params(const Json& value) {
    auto slots = read_text_record(value, "NotificationParams", kNotificationFields);
    if (!slots) return fail(slots.error());
    auto& s = *slots;
    return NotificationParams{std::move(*s[0]), std::move(*s[1]), std::move(*s[2])};
}

template <class T, class Convert>
Result<T> required(const Json& args, std::string_view command, std::string_view key, Convert convert) {
    const Json* value = find_arg(args, key);
    if (!value)
        return fail(wrap(key, command,
                         "command " + std::string(command) + " missing required key " + std::string(key)));
    Result<T> read = convert(*value);
    if (!read) return fail(wrap(key, command, read.error()));
    return read;
}

template <class T, class Convert>
Result<std::optional<T>> optional(const Json& args, std::string_view command, std::string_view key, Convert convert) {
    const Json* value = find_arg(args, key);
    if (!value || value->is_null()) return std::optional<T>{};
    Result<T> read = convert(*value);
    if (!read) return fail(wrap(key, command, read.error()));
    return std::optional<T>{std::move(*read)};
}

}  // namespace

template <>
Result<std::string> read_arg(const Json& args, std::string_view command, std::string_view key) {
    return required<std::string>(args, command, key, to_text);
}

template <>
Result<double> read_arg(const Json& args, std::string_view command, std::string_view key) {
    return required<double>(args, command, key, to_f64);
}

template <>
Result<std::int64_t> read_arg(const Json& args, std::string_view command, std::string_view key) {
    return required<std::int64_t>(args, command, key, to_i64);
}

template <>
Result<std::optional<std::int64_t>> read_arg(const Json& args, std::string_view command, std::string_view key) {
    return optional<std::int64_t>(args, command, key, to_i64);
}

template <>
Result<std::optional<std::string>> read_arg(const Json& args, std::string_view command, std::string_view key) {
    return optional<std::string>(args, command, key, to_text);
}

template <>
Result<DownloadFileParams> read_arg(const Json& args, std::string_view command, std::string_view key) {
    return required<DownloadFileParams>(args, command, key, to_download_params);
}

template <>
Result<NotificationParams> read_arg(const Json& args, std::string_view command, std::string_view key) {
    return required<NotificationParams>(args, command, key, to_notification_params);
}

}  // namespace quab
