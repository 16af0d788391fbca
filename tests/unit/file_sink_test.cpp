/*
 * Checks a sink that keeps a download's body out of sight until it is complete. A sink is opened
 * for a target path, written to, and then either closed under a name, which makes the body
 * visible, or discarded, which leaves nothing. Most tests run for both ways of opening: an unnamed
 * file, or a hidden sibling ending in ".part". The final name is settled at closing time, so the
 * tests create conflicting entries and vary the order of closing to see which name each body gets.
 */
#include "platform/files/file_sink.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "src/util/file_names.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::FileSink;
using Names = std::set<std::string>;

// Each case runs for both forms: the unnamed file where the file system has one, and the hidden sibling.
using Opener = platform::Result<FileSink, int> (*)(const std::string&, platform::NextName);
struct Form {
    const char* name;
    Opener open;
};
// The order matters: one test picks the sibling form as forms[1].
const Form forms[] = {{"unnamed", platform::open_file_sink}, {"sibling", platform::open_sibling_sink}};

class FileSinkTest : public ::testing::Test {
protected:
    std::string at(const std::string& name) const { return temp_.at(name); }
    // Names in the directory that do not begin with "." (what a file manager shows).
    Names visible() const {
        Names names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            std::string name = entry.path().filename().string();
            if (name.front() != '.') names.insert(name);
        }
        return names;
    }
    // Includes hidden entries, so a leftover ".part" file shows up here but not in visible().
    Names all() const {
        Names names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
        return names;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Opens and fills a sink but leaves it unnamed; the caller must close or discard it. It
    // returns a value, which rules out ASSERT macros, so a failed open is recorded and an empty
    // sink is returned.
    static FileSink write(const Form& form, const std::string& target, const std::string& body) {
        auto file = form.open(target, quab::next_download_path);
        EXPECT_TRUE(file) << form.name << ": " << (file ? 0 : file.error());
        if (!file) return {};
        EXPECT_TRUE(platform::write_to_sink(*file, body)) << form.name;
        return std::move(*file);
    }

    quab_test::TempDir temp_{"quab-hidden"};
    const fs::path& dir_ = temp_.path();
};

TEST_F(FileSinkTest, BodyIsOutOfSightUntilNamed) {
    for (const Form& form : forms) {
        FileSink file = write(form, at("report.pdf"), "whole body");
        EXPECT_EQ(visible(), Names{}) << form.name;
        // The temporary directory's file system has unnamed files: not even a hidden entry there.
        if (form.open == platform::open_file_sink) {
            EXPECT_EQ(all(), Names{});
        }
        // Closing gives back the path the body really received, which can differ from the
        // requested one.
        auto named = platform::close_file_sink(file, at("report.pdf"));
        ASSERT_TRUE(named) << form.name << ": " << named.error().error;
        EXPECT_EQ(*named, at("report.pdf"));
        EXPECT_EQ(all(), Names{"report.pdf"}) << form.name << ": nothing else stays behind";
        EXPECT_EQ(read("report.pdf"), "whole body");
        // The sink is passed by reference and reset, so it no longer refers to the descriptor.
        EXPECT_EQ(file.fd, -1);
        // Frees the name for the second form, which would otherwise get "report-1.pdf".
        fs::remove(at("report.pdf"));
    }
}

TEST_F(FileSinkTest, DiscardedBodyLeavesNothing) {
    for (const Form& form : forms) {
        FileSink file = write(form, at("x.bin"), "part of a body");
        platform::discard_file_sink(file);
        EXPECT_EQ(all(), Names{}) << form.name;
        platform::discard_file_sink(file);  // twice is harmless
    }
}

// Whatever holds a name keeps it: the body takes the next free one, and nothing is followed.
TEST_F(FileSinkTest, NamingNeverReplacesOrFollows) {
    // Lies beside the temporary directory, so a file created through the dangling link would not
    // show in all() and needs a check of its own.
    fs::path outside = dir_.parent_path() / (dir_.filename().string() + "-outside");
    std::ofstream(at("taken.txt")) << "old";
    std::ofstream(at("taken-1.txt")) << "old";
    fs::create_symlink(outside, at("dangling.txt"));
    std::ofstream(at("target")) << "old";
    fs::create_symlink(at("target"), at("linked.txt"));
    fs::create_directory(at("dir.txt"));
    struct Case {
        const char* requested;
        const char* gets;
    };
    // "taken-1.txt" exists as well, so that request has to step twice. A dangling link, a link to
    // a file and a directory each hold their name like a regular file does.
    const Case cases[] = {
        {"taken.txt", "taken-2.txt"},
        {"dangling.txt", "dangling-1.txt"},
        {"linked.txt", "linked-1.txt"},
        {"dir.txt", "dir-1.txt"},
    };
    for (const Form& form : forms) {
        for (const auto& c : cases) {
            FileSink file = write(form, at(c.requested), "new");
            auto named = platform::close_file_sink(file, at(c.requested));
            ASSERT_TRUE(named) << form.name << " " << c.requested;
            EXPECT_EQ(*named, at(c.gets)) << form.name;
            EXPECT_EQ(read(c.gets), "new") << form.name;
            // Without this the second form would find "taken-2.txt" in use and end at
            // "taken-3.txt".
            fs::remove(at(c.gets));
        }
        EXPECT_EQ(read("taken.txt"), "old");
        EXPECT_EQ(read("target"), "old");
        EXPECT_TRUE(fs::is_symlink(at("dangling.txt")));
        // symlink_status does not follow links, so this looks at the path itself.
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << form.name << ": written through the link";
        EXPECT_EQ(all(), (Names{"taken.txt", "taken-1.txt", "dangling.txt", "target", "linked.txt", "dir.txt"}));
    }
}

// Bodies for one name, named in turn, take the name and the ones after it; none is lost.
TEST_F(FileSinkTest, BodiesForOneNameEachGetTheirOwn) {
    for (const Form& form : forms) {
        FileSink first = write(form, at("same.bin"), "first");
        FileSink second = write(form, at("same.bin"), "second");
        FileSink third = write(form, at("same.bin"), "third");
        EXPECT_EQ(visible(), Names{}) << form.name;
        // Closed in another order than opened: "second" gets same.bin, "first" same-1.bin and
        // "third" same-2.bin. The joined contents below would differ if names were reserved at
        // opening.
        for (FileSink* file : {&second, &first, &third}) ASSERT_TRUE(platform::close_file_sink(*file, at("same.bin")));
        EXPECT_EQ(all(), (Names{"same.bin", "same-1.bin", "same-2.bin"})) << form.name;
        EXPECT_EQ(read("same.bin") + read("same-1.bin") + read("same-2.bin"), "secondfirstthird");
        // Empties the directory for the next form; dir_ is just a path and stays valid once the
        // directory is created again.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
    }
}

TEST_F(FileSinkTest, TakenHiddenSiblingNameIsNotReused) {
    std::ofstream(at(".x.bin.part")) << "another download's";
    FileSink file = write(forms[1], at("x.bin"), "mine");
    // The hidden name follows the usual stepping: the last dot of ".x.bin.part" starts the
    // extension, so "-1" goes before ".part".
    EXPECT_EQ(file.part, at(".x.bin-1.part"));
    EXPECT_EQ(read(".x.bin.part"), "another download's");
    platform::discard_file_sink(file);
    // Discarding removes the sink's own hidden file and leaves the one that was there before.
    EXPECT_EQ(all(), Names{".x.bin.part"});
}

TEST_F(FileSinkTest, MissingDirectoryIsAnError) {
    for (const Form& form : forms) {
        auto file = form.open(at("no-such-dir/x.bin"), quab::next_download_path);
        ASSERT_FALSE(file) << form.name;
        // The errno value comes from opening, so a bad directory is known before any body is
        // written.
        EXPECT_EQ(file.error(), ENOENT) << form.name;
    }
}

}  // namespace
