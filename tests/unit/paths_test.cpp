#include "platform/files/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A private HOME with its ~/.config, the variables put back afterwards.
class DownloadDir : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
            else saved_.emplace_back(name, std::nullopt);
        }
        std::string pattern = (fs::temp_directory_path() / "quab-paths-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        fs::create_directories(home_ + "/.config");
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        fs::remove_all(home_);
    }

    void write_user_dirs(const std::string& text) const { std::ofstream(home_ + "/.config/user-dirs.dirs") << text; }

    std::string home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(DownloadDir, ReadsTheEntryOfUserDirs) {
    struct Case { std::string text; std::optional<std::string> dir; };  // dir relative to HOME when not absolute
    const Case cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/Downloads"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\n", "/dl"},
        {"XDG_DOWNLOAD_DIR=\"/srv/down load/\"\n", "!/srv/down load"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/My\\ \\\"Files\\\"\"\n", "/My \"Files\""},
        {"  XDG_DOWNLOAD_DIR=\"$HOME/x\"  \r\n", "/x"},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", ""},
        {"XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", "/b"},
        {"XDG_DOWNLOAD_DIR=\"$HOMEX/y\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=$HOME/unquoted\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"relative/dir\"\n", std::nullopt},
        {"# XDG_DOWNLOAD_DIR=\"$HOME/commented\"\n", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        write_user_dirs(c.text);
        auto dir = platform::download_dir();
        if (!c.dir) {
            ASSERT_FALSE(dir) << c.text << " gave " << *dir;
            EXPECT_EQ(dir.error(), "unknown path: no download directory");
            continue;
        }
        ASSERT_TRUE(dir) << c.text << ": " << dir.error();
        EXPECT_EQ(*dir, c.dir->starts_with("!") ? c.dir->substr(1) : home_ + *c.dir) << c.text;
    }
}

TEST_F(DownloadDir, ConfigHomeDecidesWhereUserDirsIs) {
    fs::create_directories(home_ + "/elsewhere");
    std::ofstream(home_ + "/elsewhere/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/from-elsewhere\"\n";
    write_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/from-dot-config\"\n");
    ::setenv("XDG_CONFIG_HOME", (home_ + "/elsewhere").c_str(), 1);
    auto dir = platform::download_dir();
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, home_ + "/from-elsewhere");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    dir = platform::download_dir();
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, home_ + "/from-dot-config");
    fs::remove(home_ + "/.config/user-dirs.dirs");
    EXPECT_FALSE(platform::download_dir());
}

}  // namespace
