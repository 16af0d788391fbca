/*
 * Turns one named member of a page call's JSON arguments into a C++ value, or into an error that
 * says what was found there. The read_arg specializations pick a converter and hand it to required
 * or optional, which look the key up, convert the value and wrap a failure. Converters return the
 * bare cause, so the key and command are added once, at the outermost step. Records of texts take
 * a second path: read_text_slots fills the caller's slots by field name or by position.
 */
#include "platform/policy/call_args.h"

#include <limits>

#include "platform/policy/json_text.h"
#include "platform/policy/page_message.h"

namespace platform {

namespace {

using Json = nlohmann::json;

// The pointer leads into args, so it is good only while args lives unchanged. A key that holds
// null counts as found: required passes the null on to its converter, which rejects it by type,
// while optional turns it into none.
const Json* find(const Json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(std::string(key));
    return it == args.end() ? nullptr : &*it;
}

std::string wrap(std::string_view key, std::string_view command, std::string_view cause) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(cause);
}

// ---- One JSON value to one type; the cause unwrapped ----------------------------

Result<std::string> to_text(const Json& value) {
    if (!value.is_string()) return fail(invalid_type(unexpected(value), "a string"));
    const auto& text = value.get_ref<const std::string&>();
    if (has_lone_surrogate(text)) return fail(invalid_value(lone_surrogate_found, "a string"));
    return text;
}

Result<bool> to_bool(const Json& value) {
    if (!value.is_boolean()) return fail(invalid_type(unexpected(value), "a boolean"));
    return value.get<bool>();
}

Result<std::int64_t> to_i64(const Json& value) {
    // is_number_integer is also true for unsigned values, hence the second test. Without it
    // 9223372036854775808 would be converted here and wrap to a negative number instead of meeting
    // the range check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail(invalid_value(unexpected(value), "i64"));
        return static_cast<std::int64_t>(n);
    }
    // Floats end here even when whole: 3.0 is refused as a floating point value, not rounded to 3.
    return fail(invalid_type(unexpected(value), "i64"));
}

Result<double> to_f64(const Json& value) {
    // Integers pass too, so 5 is read as 5.0; those beyond 2^53 may lose their last digits.
    if (!value.is_number()) return fail(invalid_type(unexpected(value), "f64"));
    return value.get<double>();
}

Result<std::vector<std::string>> to_text_list(const Json& value) {
    if (!value.is_array()) return fail(invalid_type(unexpected(value), "a sequence"));
    std::vector<std::string> out;
    // The first bad item ends the reading, and its error names the item but not its index. An
    // empty array gives an empty list.
    for (const Json& item : value) {
        auto text = to_text(item);
        if (!text) return Err{text.error()};
        out.push_back(std::move(*text));
    }
    return out;
}

// ---- The argument under its key --------------------------------------------------

std::string missing_key(std::string_view key, std::string_view command) {
    // The result is already wrapped, so callers return it as it is; wrapping it again would state
    // the key and command twice.
    return wrap(key, command, "command " + std::string(command) + " missing required key " + std::string(key));
}

template <class T, class Convert>
Result<T> required(const Json& args, std::string_view command, std::string_view key, Convert convert) {
    const Json* value = find(args, key);
    if (!value) return fail(missing_key(key, command));
    Result<T> read = convert(*value);
    if (!read) return fail(wrap(key, command, read.error()));
    return read;
}

template <class T, class Convert>
Result<std::optional<T>> optional(const Json& args, std::string_view command, std::string_view key, Convert convert) {
    const Json* value = find(args, key);
    // Null has to be caught before convert runs, since the converters refuse it as a wrong type.
    if (!value || value->is_null()) return std::optional<T>{};
    Result<T> read = convert(*value);
    if (!read) return fail(wrap(key, command, read.error()));
    return std::optional<T>{std::move(*read)};
}

// ---- Records of texts ----------------------------------------------------------------

Result<void> fill_slot(detail::TextSlot& slot, const Json& value) {
    // The slot's text stays empty, which read_record_arg hands on as none. Null for a required
    // slot goes on to to_text and fails there.
    if (slot.optional && value.is_null()) return {};
    auto text = to_text(value);
    if (!text) return Err{text.error()};
    slot.text = std::move(*text);
    return {};
}

Result<void> fill_by_name(const Json& object, std::span<detail::TextSlot> slots) {
    // nlohmann::json keeps object members sorted by key, so of two bad values the one whose key
    // sorts first is reported, whatever order the page wrote them in.
    for (const auto& [key, item] : object.items()) {
        for (detail::TextSlot& slot : slots) {
            if (key != slot.name) continue;
            if (auto filled = fill_slot(slot, item); !filled) return filled;
            break;
        }
    }
    // Runs after all values are in. Once it passes, each required slot holds a text, which
    // read_record_arg relies on when it dereferences them.
    for (const detail::TextSlot& slot : slots)
        if (!slot.text && !slot.optional) return fail(missing_field(slot.name));
    return {};
}

Result<void> fill_by_position(const Json& array, std::string_view record, std::span<detail::TextSlot> slots) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // Optional slots need an element too, with null standing for none. For two slots, ["a"]
        // fails at i = 1 with length 1, but [7] fails at i = 0 over the number before the length
        // is noticed.
        if (i >= array.size())
            return fail(invalid_length(i, "struct " + std::string(record) + " with " + std::to_string(slots.size()) +
                                              " elements"));
        if (auto filled = fill_slot(slots[i], array[i]); !filled) return filled;
    }
    if (array.size() > slots.size()) return fail(invalid_length(array.size(), "fewer elements in array"));
    return {};
}

}  // namespace

template <>
Result<std::string> read_arg(const Json& args, std::string_view command, std::string_view key) {
    return required<std::string>(args, command, key, to_text);
}

template <>
Result<bool> read_arg(const Json& args, std::string_view command, std::string_view key) {
    return required<bool>(args, command, key, to_bool);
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
Result<std::vector<std::string>> read_arg(const Json& args, std::string_view command, std::string_view key) {
    return required<std::vector<std::string>>(args, command, key, to_text_list);
}

template <>
Result<std::optional<std::string>> read_arg(const Json& args, std::string_view command, std::string_view key) {
    return optional<std::string>(args, command, key, to_text);
}

template <>
Result<std::optional<std::int64_t>> read_arg(const Json& args, std::string_view command, std::string_view key) {
    return optional<std::int64_t>(args, command, key, to_i64);
}

namespace detail {

Result<void> read_text_slots(const Json& args, std::string_view command, std::string_view key, std::string_view record,
                             bool by_position, std::span<TextSlot> slots) {
    const Json* value = find(args, key);
    if (!value) return fail(missing_key(key, command));
    // Starts out as the failure for every shape that neither branch below takes: a scalar, null,
    // or an array when by_position is off.
    Result<void> filled = fail(invalid_type(unexpected(*value), "struct " + std::string(record)));
    if (value->is_object()) filled = fill_by_name(*value, slots);
    if (value->is_array() && by_position) filled = fill_by_position(*value, record, slots);
    if (!filled) return fail(wrap(key, command, filled.error()));
    return {};
}

}  // namespace detail

}  // namespace platform
