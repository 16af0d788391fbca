/*
 * Checks how directories are found on a desktop that follows the XDG rules. The DownloadDir tests
 * call platform::download_dir(), which works from the process environment and a real
 * user-dirs.dirs file, so the fixture points HOME at a temporary directory and restores the
 * variables afterwards. The BaseDirectory test passes the environment, home, identifier and file
 * text to platform::base_directory() as inputs and touches neither the environment nor the disk.
 */
#include "platform/files/directories.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A private HOME with its ~/.config, the variables put back afterwards.
class DownloadDir : public ::testing::Test {
protected:
    // The old values are saved before anything is changed. XDG_CONFIG_HOME is then unset so that
    // the lookup falls back to .config under the temporary home.
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            // The value is copied into a string, because the pointer from getenv() may not outlive
            // a later setenv().
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
            else saved_.emplace_back(name, std::nullopt);
        }
        std::string pattern = (fs::temp_directory_path() / "quab-paths-XXXXXX").string();
        // mkdtemp() writes the chosen name over the six X characters, so it needs the writable
        // buffer, and home_ is taken from it only after success.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        fs::create_directories(home_ + "/.config");
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // A variable that was unset is unset again and not set to "", since programs can tell the two
    // apart.
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        fs::remove_all(home_);
    }

    // Opening the stream truncates the file, so each call replaces the earlier content. The
    // temporary stream closes at the end of the statement, which puts the text on disk before the
    // lookup reads it.
    void write_user_dirs(const std::string& text) const { std::ofstream(home_ + "/.config/user-dirs.dirs") << text; }

    std::string home_;
    // Name and earlier value; nullopt means the variable wasn't set.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(DownloadDir, ReadsTheEntryOfUserDirs) {
    struct Case {
        std::string text;
        std::optional<std::string> dir;
    };  // dir relative to HOME when not absolute
    // A leading "!" marks an expected path that is absolute and not under HOME. The rows show that
    // a trailing slash is dropped, backslash escapes are resolved and the last of two entries
    // wins. An unquoted, empty or relative value gives no directory.
    const Case cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/Downloads"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\n",
         "/dl"},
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
        // No value means an error is expected, whereas "" means the home directory itself, as for
        // "$HOME".
        if (!c.dir) {
            ASSERT_FALSE(dir) << c.text << " gave " << *dir;
            EXPECT_EQ(dir.error(), "unknown path: no download directory");
            continue;
        }
        ASSERT_TRUE(dir) << c.text << ": " << dir.error();
        // "/dl" becomes home_ + "/dl", while "!/srv/down load" loses its mark and is compared as
        // it stands.
        EXPECT_EQ(*dir, c.dir->starts_with("!") ? c.dir->substr(1) : home_ + *c.dir) << c.text;
    }
}

TEST_F(DownloadDir, ConfigHomeDecidesWhereUserDirsIs) {
    // Both places hold a file with a different entry, so the result tells which one was read.
    fs::create_directories(home_ + "/elsewhere");
    std::ofstream(home_ + "/elsewhere/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/from-elsewhere\"\n";
    write_user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/from-dot-config\"\n");
    ::setenv("XDG_CONFIG_HOME", (home_ + "/elsewhere").c_str(), 1);
    auto dir = platform::download_dir();
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, home_ + "/from-elsewhere");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    // The answer changes within one process, so the lookup has to read the environment and the
    // file anew on each call.
    dir = platform::download_dir();
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, home_ + "/from-dot-config");
    fs::remove(home_ + "/.config/user-dirs.dirs");
    // With the file gone there is no fallback to a usual name such as Downloads.
    EXPECT_FALSE(platform::download_dir());
}

TEST(BaseDirectory, FollowsXdgRules) {
    std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", "/cfg/"},
                                              {"XDG_CACHE_HOME", "relative/cache"},
                                              {"XDG_RUNTIME_DIR", "/run/user/7"}};
    platform::BaseDirectoryInputs inputs;
    // The map is captured by reference, so the erase() near the end of the test is seen by later
    // lookups.
    inputs.env = [&](std::string_view name) -> std::optional<std::string> {
        auto it = env.find(std::string(name));
        return it == env.end() ? std::nullopt : std::optional(it->second);
    };
    inputs.home = "/home/u";
    inputs.identifier = "org.example.app";
    // This is the content of the file, not its path. Each line covers one rule: a plain entry,
    // leading spaces, a relative value, a longer variable name, and two entries for the same
    // directory.
    inputs.user_dirs = "# written by xdg-user-dirs-update\n"
                       "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                       "  XDG_PICTURES_DIR=\"/media/pictures/\"\n"
                       "XDG_MUSIC_DIR=relative\n"
                       "XDG_DOCUMENTS_DIR=\"$HOMEX/documents\"\n"
                       "XDG_VIDEOS_DIR=\"$HOME/Old\"\n"
                       "XDG_VIDEOS_DIR=\"$HOME/My\\ Videos\"\n";
    // Trailing slashes go, so "/cfg/" gives "/cfg", and the app_ names add the identifier to their
    // base directory. The text has no desktop entry, yet desktop still resolves to Desktop under
    // home, unlike audio and document below.
    const std::pair<const char*, const char*> resolved[] = {
        {"home", "/home/u"},
        {"config", "/cfg"},
        {"cache", "/home/u/.cache"},  // a relative XDG value does not count
        {"data", "/home/u/.local/share"},
        {"local_data", "/home/u/.local/share"},
        {"state", "/home/u/.local/state"},
        {"runtime", "/run/user/7"},
        {"temp", "/tmp"},
        {"executable", "/home/u/.local/bin"},
        {"font", "/home/u/.local/share/fonts"},
        {"download", "/home/u/Downloads"},
        {"picture", "/media/pictures"},
        {"video", "/home/u/My Videos"},
        {"desktop", "/home/u/Desktop"},
        {"app_config", "/cfg/org.example.app"},
        {"app_data", "/home/u/.local/share/org.example.app"},
        {"app_cache", "/home/u/.cache/org.example.app"},
        {"app_log", "/home/u/.local/share/org.example.app/logs"},
    };
    for (const auto& [name, path] : resolved) {
        auto dir = platform::base_directory(name, inputs);
        ASSERT_TRUE(dir) << name << ": " << dir.error();
        EXPECT_EQ(*dir, path) << name;
    }
    // "audio" looks for XDG_MUSIC_DIR, whose value is relative and so counts as not set. The
    // message uses the name that was asked for.
    auto music = platform::base_directory("audio", inputs);
    ASSERT_FALSE(music);
    EXPECT_EQ(music.error(), "unknown path: no audio directory is set in user-dirs.dirs");
    // "$HOME" is a whole component: "$HOMEX" is no directory under the home directory.
    auto documents = platform::base_directory("document", inputs);
    ASSERT_FALSE(documents) << *documents;
    EXPECT_EQ(documents.error(), "unknown path: no document directory is set in user-dirs.dirs");
    // Names are matched with their case, and an unknown name has its own message, apart from a
    // known directory that isn't set.
    auto unknown = platform::base_directory("Download", inputs);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "unknown directory `Download`");
    // The runtime directory has no default under home, so without its variable the lookup fails,
    // where cache falls back to .cache.
    env.erase("XDG_RUNTIME_DIR");
    EXPECT_FALSE(platform::base_directory("runtime", inputs));
}

}  // namespace
