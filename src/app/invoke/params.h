// The argument records of the program's commands, read by the platform's argument reader.
#pragma once

#include <optional>
#include <string>

#include "platform/policy/call_args.h"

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

// read_arg<T>(args, command, key) for the plain types and the two records.
using platform::read_arg;

}  // namespace quab

// Both records are read from an object by field name or from an array by position.
template <>
platform::Result<quab::DownloadFileParams> platform::read_arg(const nlohmann::json&, std::string_view,
                                                              std::string_view);
template <>
platform::Result<quab::NotificationParams> platform::read_arg(const nlohmann::json&, std::string_view,
                                                              std::string_view);
