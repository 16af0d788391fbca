/*
 * Checks how a requested download name becomes a path: sanitize_file_name reduces the request to
 * one clean segment, and unique_download_path steps from the wanted path to one that is not taken.
 * Each step is a call of next_download_path, which works on the text of the path alone and is
 * tested last. The sanitizing tests need no files; the uniqueness tests create real files, links
 * and directories in a temporary directory.
 */
#include "src/util/file_names.h"

#include "platform/files/free_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(SanitizeFileName, KeepsTheLastUsableSegment) {
    struct Case {
        const char* requested;
        const char* cleaned;
    };
    // Both slashes separate segments, segments are trimmed, and blank ones at the end are passed
    // over: "dir// \" ends in empty and blank pieces, which leaves "dir". Three dots are an
    // ordinary name, unlike one or two.
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"  report.pdf \t", "report.pdf"},
        {"\u3000report.pdf\u00a0", "report.pdf"},
        {"a/b/c.txt", "c.txt"},
        {"a\\b\\c.txt", "c.txt"},
        {"a/b\\c.txt", "c.txt"},
        {"dir/sub/", "sub"},
        {"dir/ ", "dir"},
        {"dir// \\", "dir"},
        {"...", "..."},
        {"my file: what?.txt", "my file: what?.txt"},
        {"\u5831\u544a.pdf", "\u5831\u544a.pdf"},
        {"a/ b c /", "b c"},
    };
    for (const auto& c : cases) EXPECT_EQ(quab::sanitize_file_name(c.requested), c.cleaned) << c.requested;
}

// Controls that would cut the name short or make it display as another become "_", always the same way.
TEST(SanitizeFileName, ReplacesControlCharacters) {
    using namespace std::string_literals;
    struct Case {
        // A std::string with the s suffix, because a const char* would end at the first NUL and
        // the rows with "\0" would lose their point.
        std::string requested;
        std::string cleaned;
    };
    // Trimming comes before replacing: a leading U+2029 is white space and vanishes, while " \x1f
    // " loses its spaces and then becomes "_". Each replaced character gives one "_", however many
    // bytes it takes in UTF-8. The cut-off sequence "\xe2\x80" passes through unchanged.
    const Case cases[] = {
        {"nul\0.txt"s, "nul_.txt"},
        {"\0"s, "_"},
        {"\0\0/\0"s, "_"},
        {"a\0/b\0"s, "b_"},
        {"\"q\"\x01.txt", "\"q\"_.txt"},
        {"a\x1b[31mred\x7f.txt", "a_[31mred\x7f.txt"},  // DEL is no C0 control
        {"in\tside\nname.txt", "in_side_name.txt"},
        {" \x1f ", "_"},
        {"\u202etxt.exe", "_txt.exe"},
        {"a\u202ab\u202bc\u202cd\u202de\u202ef.pdf", "a_b_c_d_e_f.pdf"},
        {"a\u2066b\u2067c\u2068d\u2069e.pdf", "a_b_c_d_e.pdf"},
        {"\u2029x\u2065\u206a\u202f\u200f.txt", "x\u2065\u206a\u202f\u200f.txt"},  // neighbours stay
        {"\xe2\x80", "\xe2\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quab::sanitize_file_name(c.requested), c.cleaned) << testing::PrintToString(c.requested);
}

TEST(SanitizeFileName, FallsBackToDownload) {
    // When the last non-blank segment is "." or "..", the result is the fallback and not the
    // segment before it: "a/.." gives "download", not "a".
    for (const char* requested :
         {"", "   ", "\n\u2028", "/", "\\", "//\\ /", ".", "..", " . ", "\t..\t", "a/..", "a/./", "a/.. /", "../.."}) {
        EXPECT_EQ(quab::sanitize_file_name(requested), "download") << '"' << requested << '"';
    }
}

// A fresh directory per test, removed afterwards.
class UniqueDownloadPath : public ::testing::Test {
protected:
    std::string at(const std::string& name) const { return temp_.at(name); }
    void create(std::initializer_list<const char*> names) const {
        for (const char* name : names) std::ofstream(dir_ / name).put('x');
    }

    quab_test::TempDir temp_{"quab-names"};
    // Refers into temp_, which must therefore be declared, and so constructed, first.
    const fs::path& dir_ = temp_.path();
};

TEST_F(UniqueDownloadPath, CountsUpFromTheTakenName) {
    struct Case {
        std::initializer_list<const char*> taken;
        const char* requested;
        const char* chosen;
    };
    // The extension starts at the last dot, except for a leading one as in ".bashrc". Digits after
    // the stem's last "-" are a counter and go up by one, losing leading zeros: "report-007" gives
    // 8. Anything else gets "-1" appended. The counter has 32 bits, so 4294967294 steps to
    // 4294967295, while 4294967296 does not fit and is treated as plain text.
    const Case cases[] = {
        {{}, "a.pdf", "a.pdf"},
        {{"a.pdf"}, "a.pdf", "a-1.pdf"},
        {{"a.pdf", "a-1.pdf"}, "a.pdf", "a-2.pdf"},
        {{"report-007.pdf"}, "report-007.pdf", "report-8.pdf"},
        {{"file-7.pdf"}, "file-7.pdf", "file-8.pdf"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar-1.gz"},
        {{".bashrc"}, ".bashrc", ".bashrc-1"},
        {{"notes"}, "notes", "notes-1"},
        {{"a."}, "a.", "a-1."},
        {{"x-"}, "x-", "x--1"},
        {{"x-", "x--1"}, "x-", "x--2"},
        {{"v-+5.txt"}, "v-+5.txt", "v-6.txt"},
        {{"v-+.txt"}, "v-+.txt", "v-+-1.txt"},
        {{"v-5a.txt"}, "v-5a.txt", "v-5a-1.txt"},
        {{"my-file.txt"}, "my-file.txt", "my-file-1.txt"},
        {{"n-4294967296.txt"}, "n-4294967296.txt", "n-4294967296-1.txt"},
        {{"n-4294967294.txt"}, "n-4294967294.txt", "n-4294967295.txt"},
        {{"n-00000000004294967294.txt"}, "n-00000000004294967294.txt", "n-4294967295.txt"},
        {{"download", "download-1"}, "download", "download-2"},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Each case in a directory of its own.
        std::string sub = std::to_string(index++) + "/";
        fs::create_directory(dir_ / sub);
        for (const char* name : c.taken) std::ofstream(dir_ / sub / name).put('x');
        EXPECT_EQ(quab::unique_download_path(at(sub + c.requested)), at(sub + c.chosen)) << c.requested;
    }
}

TEST_F(UniqueDownloadPath, LargestCounterStillEndsAtAFreePath) {
    // The counter is at its maximum and cannot go up, so "-1" is appended. That name is taken too,
    // and its own counter 1 then steps to 2.
    create({"n-4294967295.txt", "n-4294967295-1.txt"});
    std::string chosen = quab::unique_download_path(at("n-4294967295.txt"));
    EXPECT_EQ(chosen, at("n-4294967295-2.txt"));
    EXPECT_FALSE(fs::exists(chosen));
}

// A path the file system sees only in part ("dir/\0" is dir itself) exists under every count.
TEST_F(UniqueDownloadPath, SearchEndsWhereEveryCandidateExists) {
    using namespace std::string_literals;
    std::string cut = at("") + "\0"s;
    std::string chosen = quab::unique_download_path(cut);
    // The bare path and the counts from 1 make up max_name_candidates names, hence the last count
    // is one less. The search then returns that last name although it exists, instead of running
    // on.
    EXPECT_EQ(chosen, cut + "-" + std::to_string(platform::max_name_candidates - 1));
    // Reports every name as taken, which reaches the same limit without creating files.
    auto always = [](const std::string&) { return true; };
    EXPECT_EQ(platform::first_free_name(at("a.pdf"), quab::next_download_path, always),
              at("a-" + std::to_string(platform::max_name_candidates - 1) + ".pdf"));
}

TEST_F(UniqueDownloadPath, DanglingLinkCountsAsFree) {
    // The existence test follows the link and finds no target. The file sink is stricter: when it
    // names a body it steps past such a link.
    fs::create_symlink(dir_ / "missing-target", dir_ / "link.pdf");
    EXPECT_EQ(quab::unique_download_path(at("link.pdf")), at("link.pdf"));
}

TEST_F(UniqueDownloadPath, LinkToAnExistingFileIsTaken) {
    create({"target"});
    fs::create_symlink(dir_ / "target", dir_ / "link.pdf");
    EXPECT_EQ(quab::unique_download_path(at("link.pdf")), at("link-1.pdf"));
}

TEST_F(UniqueDownloadPath, DirectoryIsTaken) {
    fs::create_directory(dir_ / "photos");
    EXPECT_EQ(quab::unique_download_path(at("photos")), at("photos-1"));
}

TEST_F(UniqueDownloadPath, DotsInTheDirectoryAreNotTheExtension) {
    fs::create_directory(dir_ / "v1.2");
    create({"v1.2/readme"});
    // A search for the last dot over the whole path would split at "v1.2" and give
    // "v1-1.2/readme".
    EXPECT_EQ(quab::unique_download_path(at("v1.2/readme")), at("v1.2/readme-1"));
}

}  // namespace

namespace {

TEST(NextDownloadPath, StepsWhetherOrNotTheNameIsTaken) {
    struct Case {
        const char* path;
        const char* next;
    };
    // The directories need not exist, as the step only rewrites text.
    const Case cases[] = {
        {"/no-such-quab-dir/a.pdf", "/no-such-quab-dir/a-1.pdf"},
        {"/no-such-quab-dir/report-7.pdf", "/no-such-quab-dir/report-8.pdf"},
        {"/no.such/notes", "/no.such/notes-1"},
        {"same.bin", "same-1.bin"},
    };
    for (const auto& c : cases) EXPECT_EQ(quab::next_download_path(c.path), c.next) << c.path;
}

}  // namespace
