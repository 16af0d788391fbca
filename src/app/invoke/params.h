// Named command arguments, read from the argument object that a page passes with a call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/result.h"

namespace quab {

// The argument record of `download_file`.
struct DownloadFileParams {
    std::string url;
    std::string filename;
    std::optional<std::string> language;
};

// The argument record of `send_notification`.
struct NotificationParams {
    std::string title;
    std::string body;
    std::string icon;
};

// Reads the argument `key` of `command`. Plain types are required; std::optional ones are none when the key
// is missing or null. An argument object that is not a JSON object has every key missing. Failures read
// "invalid args `{key}` for command `{command}`: {cause}".
template <class T>
platform::Result<T> read_arg(const nlohmann::json& args, std::string_view command, std::string_view key);

template <>
platform::Result<std::string> read_arg(const nlohmann::json&, std::string_view, std::string_view);
template <>
platform::Result<double> read_arg(const nlohmann::json&, std::string_view, std::string_view);
template <>
platform::Result<std::int64_t> read_arg(const nlohmann::json&, std::string_view, std::string_view);
template <>
platform::Result<std::optional<std::int64_t>> read_arg(const nlohmann::json&, std::string_view, std::string_view);
template <>
platform::Result<std::optional<std::string>> read_arg(const nlohmann::json&, std::string_view, std::string_view);
template <>
platform::Result<DownloadFileParams> read_arg(const nlohmann::json&, std::string_view, std::string_view);
template <>
platform::Result<NotificationParams> read_arg(const nlohmann::json&, std::string_view, std::string_view);

}  // namespace quab
