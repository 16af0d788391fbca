// The benchmarks' private home: children see each directory variable once, and a bench refuses an
// environment that would let a program reach the caller's own directories.
#include "bench/private_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

std::vector<char*> pointers(std::vector<std::string>& entries) { return bench::environment_pointers(entries); }

// Gives each test a new directory tree and removes it afterwards, so no test depends on what
// another left behind.
class PrivateHomeTest : public ::testing::Test {
protected:
    void SetUp() override { home = bench::make_private_home("quab-private-home-test"); }
    void TearDown() override { bench::remove_private_home(home); }

    // The home's own variables over an inherited environment that has the caller's.
    std::vector<std::string> over_caller() {
        // HOME appears twice so that dropping only the first inherited entry would show up; PATH
        // is there to prove that unrelated entries survive.
        std::vector<std::string> inherited{"HOME=/root", "PATH=/usr/bin", "XDG_CONFIG_HOME=/root/.config",
                                           "HOME=/root/again", "XDG_RUNTIME_DIR=/run/user/0"};
        // The pointers refer to the strings of the local vector, which lives until
        // child_environment has copied the entries.
        auto p = pointers(inherited);
        return bench::child_environment(home.variables, p.data());
    }

    bench::PrivateHome home;
};

TEST_F(PrivateHomeTest, ChildEnvironmentHasEachVariableOnceWithTheHomesValue) {
    auto environment = over_caller();
    EXPECT_EQ(std::count(environment.begin(), environment.end(), "HOME=" + home.home.string()), 1);
    for (const auto& entry : environment) {
        // rfind with position 0 matches only at the start, so a result of 0 would mean that a
        // caller's value got through.
        EXPECT_NE(entry.rfind("HOME=/root", 0), 0u) << entry;
        EXPECT_NE(entry.rfind("XDG_CONFIG_HOME=/root", 0), 0u) << entry;
        EXPECT_NE(entry.rfind("XDG_RUNTIME_DIR=/run", 0), 0u) << entry;
    }
    EXPECT_NE(std::find(environment.begin(), environment.end(), "PATH=/usr/bin"), environment.end());
    // A refusal would exit the whole test process, so reaching the end is the check.
    bench::refuse_unless_private(environment, home.root, "test");  // returns
}

TEST_F(PrivateHomeTest, DownloadDirectoryOfTheHomeLiesUnderIt) {
    std::ifstream in(home.home / ".config" / "user-dirs.dirs");
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "XDG_DOWNLOAD_DIR=\"" + home.downloads.string() + "\"\n");
    EXPECT_EQ(home.downloads.parent_path(), home.root);
}

TEST_F(PrivateHomeTest, RefusesEnvironmentsThatReachOutsideTheHome) {
    auto good = over_caller();
    // Drops every entry called name, then appends the given values in order; an empty list leaves
    // the variable unset.
    auto with = [&](const std::string& name, const std::vector<std::string>& values) {
        std::vector<std::string> environment;
        for (const auto& entry : good)
            if (entry.rfind(name + "=", 0) != 0) environment.push_back(entry);
        for (const auto& value : values) environment.push_back(std::string(name).append("=").append(value));
        return environment;
    };
    // An acceptable value, so "own twice" can fail only on the count of 2. With root /tmp/q, the
    // dot-dot case climbs from /tmp/q/home to /tmp/q, /tmp and then /.
    const std::string inside = (home.root / "home").string();
    struct Case {
        const char* what;
        std::vector<std::string> environment;
    } cases[] = {
        {"inherited first, own after", with("HOME", {"/root", inside})},
        {"own twice", with("HOME", {inside, inside})},
        {"outside", with("XDG_CONFIG_HOME", {"/root/.config"})},
        {"missing", with("XDG_CACHE_HOME", {})},
        {"the root itself", with("HOME", {home.root.string()})},
        {"out by dot-dot", with("HOME", {inside + "/../../.."})},
        {"relative", with("XDG_DATA_HOME", {"share"})},
    };
    // EXPECT_EXIT runs the call in a child process, so the exit with status 1 doesn't end the
    // test; the pattern is the text that refuse appends to its messages.
    for (const auto& c : cases)
        EXPECT_EXIT(bench::refuse_unless_private(c.environment, home.root, "test"), ::testing::ExitedWithCode(1),
                    "refusing to run outside a private home")
            << c.what;
}

}  // namespace
