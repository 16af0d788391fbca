#include "platform/files/posix_path.h"

#include <gtest/gtest.h>

namespace {

namespace pp = platform::posix_path;

TEST(PosixPath, ComponentsOfAPath) {
    struct Case {
        const char* path;
        const char* basename;
        const char* dirname;
        const char* extname;
    };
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
        {"/a/b/../c/./d", "/a/c/d"},
        {"/a/b/../c/", "/a/c/"},
        {"//a///b", "/a/b"},
        {"/../..", "/"},
        {"../a/../../b", "../../b"},
        {"a/..", "."},
        {"a/../", "./"},
        {"", "."},
        {"./", "./"},
        {"/", "/"},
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

}  // namespace
