#include "platform/files/posix_path.h"

#include <gtest/gtest.h>

#include <map>

namespace {

namespace pp = platform::posix_path;

TEST(PosixPath, ComponentsOfAPath) {
    struct Case { const char* path; const char* basename; const char* dirname; const char* extname; };
    const Case cases[] = {
        {"/a/b/c.txt", "c.txt", "/a/b", ".txt"},
        {"/a/b/", "b", "/a", ""},
        {"a//b//", "b", "a", ""},
        {"/a", "a", "/", ""},
        {"/", "", "/", ""},
        {"//", "", "/", ""},
        {"", "", ".", ""},
        {"file", "file", ".", ""},
        {".bashrc", ".bashrc", ".", ""},
        {".a.b", ".a.b", ".", ".b"},
        {"..", "..", ".", ""},
        {"name.", "name.", ".", "."},
        {"archive.tar.gz", "archive.tar.gz", ".", ".gz"},
        {"dir.d/file", "file", "dir.d", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pp::basename(c.path), c.basename) << c.path;
        EXPECT_EQ(pp::dirname(c.path), c.dirname) << c.path;
        EXPECT_EQ(pp::extname(c.path), c.extname) << c.path;
    }
    // The suffix goes only when something is left of the name.
    EXPECT_EQ(pp::basename("/x/y.txt", ".txt"), "y");
    EXPECT_EQ(pp::basename("/x/.txt", ".txt"), ".txt");
    EXPECT_EQ(pp::basename("/x/y.txt", "txt.md"), "y.txt");
    EXPECT_TRUE(pp::is_absolute("/x"));
    EXPECT_FALSE(pp::is_absolute("x/y"));
    EXPECT_FALSE(pp::is_absolute(""));
}

TEST(PosixPath, NormalizeJoinResolve) {
    const std::pair<const char*, const char*> normalized[] = {
        {"/a/b/../c/./d", "/a/c/d"}, {"/a/b/../c/", "/a/c/"}, {"//a///b", "/a/b"}, {"/../..", "/"},
        {"../a/../../b", "../../b"}, {"a/..", "."}, {"a/../", "./"}, {"", "."}, {"./", "./"}, {"/", "/"},
    };
    for (const auto& [in, out] : normalized) EXPECT_EQ(pp::normalize(in), out) << in;

    EXPECT_EQ(pp::join({"/a", "b", "../c"}), "/a/c");
    EXPECT_EQ(pp::join({"a", "", "b/"}), "a/b/");
    EXPECT_EQ(pp::join({"", ""}), ".");
    EXPECT_EQ(pp::join({}), ".");

    EXPECT_EQ(pp::resolve({"a", "b"}, "/work"), "/work/a/b");
    EXPECT_EQ(pp::resolve({"/x", "y", "/z", "w/"}, "/work"), "/z/w");
    EXPECT_EQ(pp::resolve({"../.."}, "/work"), "/");
    EXPECT_EQ(pp::resolve({}, "/work/"), "/work");
    EXPECT_EQ(pp::resolve({"", "a"}, "/"), "/a");
}

TEST(PosixPath, BaseDirectoriesFollowXdgRules) {
    std::map<std::string, std::string> env = {
        {"XDG_CONFIG_HOME", "/cfg/"}, {"XDG_CACHE_HOME", "relative/cache"}, {"XDG_RUNTIME_DIR", "/run/user/7"}};
    pp::BaseDirectoryInputs inputs;
    inputs.env = [&](std::string_view name) -> std::optional<std::string> {
        auto it = env.find(std::string(name));
        return it == env.end() ? std::nullopt : std::optional(it->second);
    };
    inputs.home = "/home/u";
    inputs.identifier = "org.example.app";
    inputs.user_dirs =
        "# written by xdg-user-dirs-update\n"
        "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
        "  XDG_PICTURES_DIR=\"/media/pictures/\"\n"
        "XDG_MUSIC_DIR=relative\n"
        "XDG_VIDEOS_DIR=\"$HOME/Old\"\n"
        "XDG_VIDEOS_DIR=\"$HOME/My\\ Videos\"\n";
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
        auto dir = pp::base_directory(name, inputs);
        ASSERT_TRUE(dir) << name << ": " << dir.error();
        EXPECT_EQ(*dir, path) << name;
    }
    auto music = pp::base_directory("audio", inputs);
    ASSERT_FALSE(music);
    EXPECT_EQ(music.error(), "unknown path: no audio directory is set in user-dirs.dirs");
    auto unknown = pp::base_directory("Download", inputs);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "unknown directory `Download`");
    env.erase("XDG_RUNTIME_DIR");
    EXPECT_FALSE(pp::base_directory("runtime", inputs));
}

}  // namespace
