/*
 * Compares the exact text that platform::format_double gives for a double, so a change of notation
 * fails even where the number would still read back the same.
 */
#include "platform/policy/json_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(FormatDouble, WritesShortestTextWithFractionOrExponent) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1200, "1200.0"},
        {780, "780.0"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {0.5, "0.5"},
        {1e16, "1e+16"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1000000000000000.0"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {0.00001, "0.00001"},
        {0.1, "0.1"},
        {2.5, "2.5"},
        {-3.25, "-3.25"},
        {1e-6, "1e-6"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::format_double(c.value), c.text) << c.text;
    // JSON has no number for infinity or NaN, so the word null is expected in their place.
    EXPECT_EQ(platform::format_double(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(platform::format_double(std::numeric_limits<double>::quiet_NaN()), "null");
}

}  // namespace
