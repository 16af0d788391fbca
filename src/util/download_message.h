// Status texts shown in the page while a download runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quab {

enum class DownloadMessageKind { Start, Success, Failure };

// English or Chinese, by the given language or, without one, by the first of
// LANG, LC_ALL, LC_MESSAGES and LANGUAGE that is set.
std::string_view download_message(DownloadMessageKind kind, const std::optional<std::string>& language);

}  // namespace quab
