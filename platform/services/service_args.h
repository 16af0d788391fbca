// Named arguments of service commands, read from the JSON argument object of a page call.
// Failures read "invalid args `{key}` for command `{command}`: {cause}", as for the program's commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/result.h"

namespace platform {

Result<std::string> text_arg(const nlohmann::json& args, std::string_view command, std::string_view key);
// Missing or null gives none.
Result<std::optional<std::string>> optional_text_arg(const nlohmann::json& args, std::string_view command,
                                                     std::string_view key);
Result<bool> bool_arg(const nlohmann::json& args, std::string_view command, std::string_view key);
Result<std::vector<std::string>> text_list_arg(const nlohmann::json& args, std::string_view command,
                                               std::string_view key);

// A record argument: an object whose text fields are read by name. Missing required fields fail with
// "missing field `{}`"; optional ones that are missing or null give an empty text.
struct TextField {
    std::string_view name;
    bool required;
};
Result<std::vector<std::string>> text_record_arg(const nlohmann::json& args, std::string_view command,
                                                 std::string_view key, std::string_view record,
                                                 const std::vector<TextField>& fields);

// How a found JSON value is named in "invalid type: {}, expected {}".
std::string describe_json(const nlohmann::json& value);

}  // namespace platform
