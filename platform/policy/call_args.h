// Named arguments of a page call, read from the JSON argument object it carries: the one reader of
// the service commands and of the program's commands. Failures read
// "invalid args `{key}` for command `{command}`: {cause}", the value found named as in json_text.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/result.h"

namespace platform {

// Reads the argument `key` of `command`. Plain types are required: a missing key fails with
// "command {} missing required key {}". std::optional ones are none when the key is missing or null.
// An argument object that is not a JSON object has every key missing. A caller reads a record of
// its own by specializing this for it over read_record_arg.
template <class T>
Result<T> read_arg(const nlohmann::json& args, std::string_view command, std::string_view key);

template <>
Result<std::string> read_arg(const nlohmann::json&, std::string_view, std::string_view);
template <>
Result<bool> read_arg(const nlohmann::json&, std::string_view, std::string_view);
template <>
Result<double> read_arg(const nlohmann::json&, std::string_view, std::string_view);
template <>
Result<std::int64_t> read_arg(const nlohmann::json&, std::string_view, std::string_view);
template <>
Result<std::vector<std::string>> read_arg(const nlohmann::json&, std::string_view, std::string_view);
template <>
Result<std::optional<std::string>> read_arg(const nlohmann::json&, std::string_view, std::string_view);
template <>
Result<std::optional<std::int64_t>> read_arg(const nlohmann::json&, std::string_view, std::string_view);

// A field of a record of texts: a std::string member is required, a std::optional one is none when
// missing or null.
template <class R>
struct TextField {
    std::string_view name;
    std::variant<std::string R::*, std::optional<std::string> R::*> member;
};

template <class R>
struct TextRecord {
    std::string_view name;  // as in the expectation "struct {name}"
    std::span<const TextField<R>> fields;
    bool by_position;  // an array of exactly the fields, in order, is read too
};

namespace detail {

struct TextSlot {
    std::string_view name;
    bool optional;
    std::optional<std::string> text;
};

// Fills the slots from the argument `key`; see read_record_arg.
Result<void> read_text_slots(const nlohmann::json& args, std::string_view command, std::string_view key,
                             std::string_view record, bool by_position, std::span<TextSlot> slots);

}  // namespace detail

// Reads a record argument. From an object, keys are visited in the object's order, keys that name no
// field are skipped, and a required field that is absent then fails with "missing field `{}`"; so a
// bad value is found before a missing field. The first problem found ends the reading.
template <class R>
Result<R> read_record_arg(const nlohmann::json& args, std::string_view command, std::string_view key,
                          const TextRecord<R>& record) {
    std::vector<detail::TextSlot> slots;
    for (const TextField<R>& field : record.fields) slots.push_back({field.name, field.member.index() == 1, {}});
    auto read = detail::read_text_slots(args, command, key, record.name, record.by_position, slots);
    if (!read) return Err{read.error()};
    R out{};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto& member = record.fields[i].member;
        if (const auto* required = std::get_if<0>(&member)) out.** required = std::move(*slots[i].text);
        else out.*std::get<1>(member) = std::move(slots[i].text);
    }
    return out;
}

}  // namespace platform
