/*
 * Picks a fixed English or Chinese text for a download's state. A given language decides alone;
 * the environment is consulted only without one.
 */
#include "src/util/download_message.h"

#include "src/env_rules.h"

namespace quab {

namespace {

bool is_chinese(std::string_view language) {
    // Case matters, and a region is enough: "en_HK.UTF-8" matches through "HK", while "zh-tw"
    // matches by its prefix.
    return language.starts_with("zh") || language.find("CN") != std::string_view::npos ||
           language.find("TW") != std::string_view::npos || language.find("HK") != std::string_view::npos;
}

bool environment_is_chinese() {
    // LANG comes before LC_ALL here on purpose; an empty value still decides.
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
        // The first variable set ends the search: LANG=en_US.UTF-8 gives English even with
        // LC_ALL=zh_CN.UTF-8.
        if (auto value = process_environment().get(name)) return is_chinese(*value);
    }
    return false;
}

}  // namespace

std::string_view download_message(DownloadMessageKind kind, const std::optional<std::string>& language) {
    bool chinese = language ? is_chinese(*language) : environment_is_chinese();
    switch (kind) {
        case DownloadMessageKind::Start: return chinese ? "开始下载中~" : "Start downloading~";
        case DownloadMessageKind::Success:
            return chinese ? "下载成功\uFF0C已保存到下载目录~" : "Download successful, saved to download directory~";
        case DownloadMessageKind::Failure:
            return chinese ? "下载失败\uFF0C请检查你的网络连接~"
                           : "Download failed, please check your network connection~";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

}  // namespace quab
