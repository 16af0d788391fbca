/*
 * Runs the dock badge commands against a fake main window that records each count it is handed. A
 * command receives the window as a function, updates the shared badge_counter and passes on a
 * count, or nothing to remove the badge. The tests compare both ends, because the number shown and
 * the counter can differ: a label of 42 is shown while the counter goes to zero. The counter is a
 * global that outlives a test, so the fixture zeroes it before and after each one.
 */
#include "src/app/invoke/badge.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using quab::badge_counter;

// The main window's badge operation, recording what it was asked to show.
struct FakeMainWindow {
    // While false, the operation answers nullopt and records nothing, which the commands report as
    // a missing main window.
    bool exists = true;
    // When set, the operation still records the call and then fails with this text.
    std::optional<std::string> failure;
    // One entry for each call that reached the window; an empty entry is a request to remove the
    // badge.
    std::vector<std::optional<std::int64_t>> calls;

    // The outer optional says whether there is a window, the inner result whether showing the
    // count worked. The function holds a pointer to this fake and reads its fields when called, so
    // it must not outlive the fake, and later changes to exists or failure affect it.
    quab::MainWindowBadge badge() {
        return [this](std::optional<std::int64_t> count) -> std::optional<platform::Result<void>> {
            if (!exists) return std::nullopt;
            calls.push_back(count);
            if (failure) return platform::Result<void>(platform::fail(*failure));
            return platform::Result<void>();
        };
    }
    // Needs at least one recorded call, since back() on an empty vector is undefined. An empty
    // answer means the last call removed the badge, not that there was no call.
    std::optional<std::int64_t> shown() const { return calls.back(); }
};

class Badge : public ::testing::Test {
protected:
    void SetUp() override { badge_counter = 0; }
    void TearDown() override { badge_counter = 0; }
    FakeMainWindow window;
};

TEST_F(Badge, IncrementCountsUpAndSaturates) {
    ASSERT_TRUE(quab::increment_dock_badge(window.badge()));
    EXPECT_EQ(window.shown(), 1);
    ASSERT_TRUE(quab::increment_dock_badge(window.badge()));
    EXPECT_EQ(window.shown(), 2);
    EXPECT_EQ(badge_counter, 2);

    struct Case {
        std::int64_t before;
        std::int64_t after;
    };
    // The counter is forced into 0 to 99999 around the addition. A negative start counts as zero,
    // so -5 gives 1, and the largest 64-bit value gives 99999 instead of overflowing.
    const Case cases[] = {
        {99998, 99999},
        {99999, 99999},
        {-5, 1},
        {std::numeric_limits<std::int64_t>::min(), 1},
        {std::numeric_limits<std::int64_t>::max(), 99999},
    };
    for (const auto& c : cases) {
        badge_counter = c.before;
        ASSERT_TRUE(quab::increment_dock_badge(window.badge())) << c.before;
        EXPECT_EQ(badge_counter, c.after) << c.before;
        EXPECT_EQ(window.shown(), c.after) << c.before;
    }
}

TEST_F(Badge, SetShowsOnlyCountsInRangeAndZeroesTheCounterOtherwise) {
    struct Case {
        std::optional<std::int64_t> count;
        std::optional<std::int64_t> shown;
    };
    // Counts from 1 to 99999 are shown. Zero, negative, larger and absent counts remove the badge,
    // and a large count is not cut down to 99999 as it is when incrementing.
    const Case cases[] = {
        {1, 1},
        {7, 7},
        {99999, 99999},
        {0, std::nullopt},
        {-3, std::nullopt},
        {100000, std::nullopt},
        {std::nullopt, std::nullopt},
        {std::numeric_limits<std::int64_t>::max(), std::nullopt},
    };
    for (const auto& c : cases) {
        // Starts from a value that no case expects, so a command that left the counter alone would
        // be noticed.
        badge_counter = 5;
        ASSERT_TRUE(quab::set_dock_badge(window.badge(), c.count));
        EXPECT_EQ(window.shown(), c.shown);
        EXPECT_EQ(badge_counter, c.shown.value_or(0));
    }
    // A set count is the base for the next increment: 7, then 8.
    ASSERT_TRUE(quab::set_dock_badge(window.badge(), 7));
    ASSERT_TRUE(quab::increment_dock_badge(window.badge()));
    EXPECT_EQ(window.shown(), 8);
}

TEST_F(Badge, LabelShowsPlainIntegersAfterTrimming) {
    struct Case {
        std::optional<std::string> label;
        std::optional<std::int64_t> shown;
    };
    // Labels do not share the range of set_dock_badge: 0 and -2 are shown as they are. One leading
    // sign is allowed, and text that is not a whole integer removes the badge without an error.
    const Case cases[] = {
        {" \t42\t ", 42},
        {"\xE3\x80\x80"
         "12\xC2\xA0",
         12},  // ideographic space, no-break space
        {"+7", 7},
        {"-2", -2},
        {"0", 0},
        {"007", 7},
        {"-922337203685477", -922337203685477},  // 16 characters
        {"word", std::nullopt},
        {"\xE2\x80\xA2", std::nullopt},  // a bullet
        {"5+", std::nullopt},
        {"+-1", std::nullopt},
        {"+", std::nullopt},
        {"1.5", std::nullopt},
        {"1 2", std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        badge_counter = 5;
        ASSERT_TRUE(quab::set_dock_badge_label(window.badge(), c.label)) << c.label.value_or("(none)");
        EXPECT_EQ(window.shown(), c.shown) << c.label.value_or("(none)");
        // Zero even when a number was shown, so a label never becomes the base for counting.
        EXPECT_EQ(badge_counter, 0);
    }
    // The counter follows the command, not the badge.
    ASSERT_TRUE(quab::set_dock_badge_label(window.badge(), "42"));
    ASSERT_TRUE(quab::increment_dock_badge(window.badge()));
    // Counting restarts from zero, giving 1 and not 43.
    EXPECT_EQ(window.shown(), 1);
}

TEST_F(Badge, LabelLengthCountsScalarValuesAfterTrimming) {
    auto repeat = [](std::string_view piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    // Eight bytes, two scalar values and one visible symbol, so it tells the three ways of
    // counting apart. Eight flags are 16 scalars in 64 bytes and pass; nine are 18 and fail.
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // two regional indicators
    const std::string e_acute = "\xC3\xA9";                       // one precomposed letter
    // Looks like the letter above but counts twice, so nine of them make 18 and are refused.
    const std::string e_combining = "e\xCC\x81";                  // letter and combining accent
    struct Case {
        std::string label;
        bool accepted;
    };
    // The first label has 20 characters with its spaces and 16 without, so trimming comes before
    // counting. The last is all digits and still refused, so the limit applies to numbers too.
    const Case cases[] = {
        {"  abcdefghijklmnop  ", true},                                   // 16
        {"abcdefghijklmnopq", false},                                     // 17
        {repeat(flag, 8), true},                                          // 16 scalars
        {repeat(flag, 9), false},                                         // 18
        {repeat(e_acute, 16), true},    {repeat(e_combining, 9), false},  // 18
        {repeat("1", 20), false},
    };
    for (const auto& c : cases) {
        // The recorded calls are counted per case, so those of the previous case have to go.
        window.calls.clear();
        badge_counter = 5;
        auto result = quab::set_dock_badge_label(window.badge(), c.label);
        // The counter is zeroed even when the label is refused.
        EXPECT_EQ(badge_counter, 0) << c.label;
        if (c.accepted) {
            EXPECT_TRUE(result) << c.label;
            EXPECT_EQ(window.calls.size(), 1u) << c.label;
        } else {
            ASSERT_FALSE(result) << c.label;
            EXPECT_EQ(result.error(), "Badge label must be 16 characters or fewer");
            // The length check comes before the window is touched, so the old badge stays up.
            EXPECT_TRUE(window.calls.empty()) << c.label;
        }
    }
}

TEST_F(Badge, ClearRemovesTheBadgeAndZeroesTheCounter) {
    badge_counter = 41;
    ASSERT_TRUE(quab::clear_dock_badge(window.badge()));
    EXPECT_EQ(window.shown(), std::nullopt);
    EXPECT_EQ(badge_counter, 0);
}

TEST_F(Badge, ApplyLabelReadsStrictSigned64) {
    struct Case {
        const char* label;
        std::optional<std::int64_t> shown;
    };
    // Unlike the label command, this one does not trim, so a leading space removes the badge. Both
    // ends of the signed 64-bit range are shown exactly, and one step beyond either end removes
    // the badge instead of wrapping or saturating.
    const Case cases[] = {
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {" 1", std::nullopt},
        {"-", std::nullopt},
        {"--1", std::nullopt},
        {"\xEF\xBC\x91", std::nullopt},  // a fullwidth digit
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(quab::apply_badge_label(window.badge(), std::string(c.label))) << c.label;
        EXPECT_EQ(window.shown(), c.shown) << c.label;
    }
    // A plain count follows the limits of set_dock_badge, 1 to 99999, although the label form
    // above accepts the full range.
    for (auto [count, shown] : {std::pair<std::int64_t, std::optional<std::int64_t>>{1, 1},
                                {99999, 99999},
                                {0, std::nullopt},
                                {-1, std::nullopt},
                                {100000, std::nullopt}}) {
        ASSERT_TRUE(quab::apply_badge_count(window.badge(), count));
        EXPECT_EQ(window.shown(), shown) << count;
    }
}

TEST_F(Badge, FailuresLeaveTheCounterAsTheCommandSetIt) {
    struct Case {
        const char* name;
        std::function<platform::Result<void>(const quab::MainWindowBadge&)> run;
        // Expected after both kinds of failure, starting from zero.
        std::int64_t counter;
    };
    // These are the values the commands leave on success as well: the counter is not rolled back
    // when the window is missing or refuses.
    const Case cases[] = {
        {"increment", [](const auto& b) { return quab::increment_dock_badge(b); }, 1},
        {"set", [](const auto& b) { return quab::set_dock_badge(b, 7); }, 7},
        {"set out of range", [](const auto& b) { return quab::set_dock_badge(b, 0); }, 0},
        {"label", [](const auto& b) { return quab::set_dock_badge_label(b, "3"); }, 0},
        {"clear", [](const auto& b) { return quab::clear_dock_badge(b); }, 0},
    };
    for (const auto& c : cases) {
        badge_counter = 0;
        window.exists = false;
        auto missing = c.run(window.badge());
        ASSERT_FALSE(missing) << c.name;
        EXPECT_EQ(missing.error(), "Main window not found") << c.name;
        EXPECT_EQ(badge_counter, c.counter) << c.name;

        // The first run already changed the counter; without this reset the increment case would
        // end at 2.
        badge_counter = 0;
        // The fake checks for the window first, so it has to exist again before the failure text
        // can come into play.
        window.exists = true;
        window.failure = "launcher entry gone";
        auto failed = c.run(window.badge());
        ASSERT_FALSE(failed) << c.name;
        EXPECT_EQ(failed.error(), "Failed to set badge count: launcher entry gone") << c.name;
        EXPECT_EQ(badge_counter, c.counter) << c.name;
        window.failure.reset();
    }
}

}  // namespace
