/*
 * Checks the texts a download shows and the way their language is picked. The first test pins the
 * six literal texts, two languages by three kinds. The second passes a language and expects it to
 * win over LANG; the third passes none and lets four environment variables decide. The third takes
 * its expected text from the function itself, so it leans on the other two for what a given "zh"
 * or "en" yields.
 */
#include "src/util/download_message.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/env_guard.h"

namespace {

using quab::DownloadMessageKind;
using quab_test::EnvGuard;

constexpr const char* english_start = "Start downloading~";
constexpr const char* chinese_start = "\u5f00\u59cb\u4e0b\u8f7d\u4e2d~";

TEST(DownloadMessage, SixFixedTexts) {
    const std::optional<std::string> en = "en-US", zh = "zh-CN";
    EXPECT_EQ(quab::download_message(DownloadMessageKind::Start, en), english_start);
    EXPECT_EQ(quab::download_message(DownloadMessageKind::Success, en),
              "Download successful, saved to download directory~");
    EXPECT_EQ(quab::download_message(DownloadMessageKind::Failure, en),
              "Download failed, please check your network connection~");
    EXPECT_EQ(quab::download_message(DownloadMessageKind::Start, zh), chinese_start);
    // The inner comma is the full-width U+FF0C.
    EXPECT_EQ(quab::download_message(DownloadMessageKind::Success, zh),
              "\u4e0b\u8f7d\u6210\u529f\uff0c\u5df2\u4fdd\u5b58\u5230\u4e0b\u8f7d\u76ee\u5f55~");
    EXPECT_EQ(quab::download_message(DownloadMessageKind::Failure, zh),
              "\u4e0b\u8f7d\u5931\u8d25\uff0c\u8bf7\u68c0\u67e5\u4f60\u7684\u7f51\u7edc\u8fde\u63a5~");
}

TEST(DownloadMessage, GivenLanguageDecidesAlone) {
    EnvGuard lang("LANG", "zh_CN.UTF-8");  // must not matter
    struct Case {
        const char* language;
        bool chinese;
    };
    // The rows turn on lower-case "zh" or upper-case "CN", "TW" or "HK": "en-HK" gives Chinese,
    // while "en-hk" and "ZH-cn" hold none of these and give English. An empty language still
    // counts as given and means English.
    const Case cases[] = {
        {"zh-CN", true},  {"zh", true},     {"zh_TW.UTF-8", true}, {"en-HK", true}, {"xx-TW", true},  {"fr_CN", true},
        {"en-US", false}, {"ZH-cn", false}, {"de", false},         {"", false},     {"en-hk", false}, {"Zh", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quab::download_message(DownloadMessageKind::Start, std::string(c.language)),
                  c.chinese ? chinese_start : english_start)
            << '"' << c.language << '"';
    }
}

TEST(DownloadMessage, FirstSetLanguageVariableDecides) {
    using Env = std::optional<std::string>;
    struct Case {
        Env lang, lc_all, lc_messages, language;
        bool chinese;
    };
    // Columns are LANG, LC_ALL, LC_MESSAGES and LANGUAGE, tried in that order; {} means unset. An
    // empty value counts as set: in the second row LANG="" settles on English although LC_ALL
    // names Chinese. With nothing usable the text is English.
    const Case cases[] = {
        {"zh_CN.UTF-8", "en_US.UTF-8", {}, {}, true},
        {"", "zh_CN.UTF-8", {}, {}, false},
        {{}, "zh_HK", {}, {}, true},
        {{}, {}, "zh_TW", "en", true},
        {{}, {}, {}, "zh", true},
        {{}, {}, {}, "en_US:zh_CN", true},  // "CN" anywhere counts
        {"C", "zh_CN.UTF-8", {}, {}, false},
        {"\xff"
         "zh",
         "zh_CN.UTF-8",
         {},
         {},
         true},  // not UTF-8: skipped
        {"\xff", "\xfe", "\xfd", "\xfc", false},
        {{}, {}, {}, {}, false},
    };
    for (const auto& c : cases) {
        // Each row sets or clears all four, so the locale of the machine running the test cannot
        // settle a row.
        EnvGuard a("LANG", c.lang), b("LC_ALL", c.lc_all), m("LC_MESSAGES", c.lc_messages), l("LANGUAGE", c.language);
        EXPECT_EQ(quab::download_message(DownloadMessageKind::Failure, std::nullopt),
                  quab::download_message(DownloadMessageKind::Failure, std::string(c.chinese ? "zh" : "en")))
            << c.lang.value_or("<unset>") << " / " << c.lc_all.value_or("<unset>") << " / "
            << c.lc_messages.value_or("<unset>") << " / " << c.language.value_or("<unset>");
    }
}

}  // namespace
