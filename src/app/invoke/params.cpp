/*
 * Describes two argument records as constant tables of keys and member pointers, and specialises
 * the platform's read_arg for each, so that a command handler gets either a filled struct or an
 * error. Both specialisations pass their table to the same reader, read_record_arg.
 */
#include "src/app/invoke/params.h"

#include <array>

namespace {

using platform::TextField;
using platform::TextRecord;
using quab::DownloadFileParams;
using quab::NotificationParams;

// Field order is the order of the array form.
constexpr std::array<TextField<DownloadFileParams>, 3> download_fields = {{
    {"url", &DownloadFileParams::url},
    {"filename", &DownloadFileParams::filename},
    {"language", &DownloadFileParams::language},
}};
constexpr TextRecord<DownloadFileParams> download_record = {"DownloadFileParams", download_fields, true};

// Reordering the rows changes the meaning of array arguments: ["Hi", "Text", "a.png"] fills title,
// body and icon in that order.
constexpr std::array<TextField<NotificationParams>, 3> notification_fields = {{
    {"title", &NotificationParams::title},
    {"body", &NotificationParams::body},
    {"icon", &NotificationParams::icon},
}};
constexpr TextRecord<NotificationParams> notification_record = {"NotificationParams", notification_fields, true};

}  // namespace

// Declared in params.h as well, so that callers in other files use this definition and not the
// primary template.
template <>
platform::Result<DownloadFileParams> platform::read_arg(const nlohmann::json& args, std::string_view command,
                                                        std::string_view key) {
    return read_record_arg(args, command, key, download_record);
}

template <>
platform::Result<NotificationParams> platform::read_arg(const nlohmann::json& args, std::string_view command,
                                                        std::string_view key) {
    return read_record_arg(args, command, key, notification_record);
}
