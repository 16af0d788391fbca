#include "src/util/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"  a b  ", "a b"},
        {"\t\n\v\f\r x \r", "x"},
        {"\u00a0\u3000x\u2028", "x"},
        {"\u200bx", "\u200bx"},  // zero-width space is not white space
        {"", ""},
        {"   ", ""},
        {"\u205f\u202f", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(quab::trim(c.in), c.out) << c.in;
}

TEST(Text, CountsScalarValues) {
    EXPECT_EQ(quab::count_scalar_values("\U0001F1E9\U0001F1EA"), 2u);  // a flag: two symbols
    EXPECT_EQ(quab::count_scalar_values("\u00e9"), 1u);
    EXPECT_EQ(quab::count_scalar_values("abc"), 3u);
}

TEST(Text, ValidatesAndRepairsUtf8) {
    EXPECT_TRUE(quab::is_valid_utf8("h\u00e9llo \u4e2d"));
    EXPECT_FALSE(quab::is_valid_utf8("\xff"));
    EXPECT_FALSE(quab::is_valid_utf8("\xc0\xaf"));      // overlong
    EXPECT_FALSE(quab::is_valid_utf8("\xed\xa0\x80"));  // surrogate
    EXPECT_FALSE(quab::is_valid_utf8("\xe4\xb8"));      // cut short
    EXPECT_EQ(quab::to_utf8_lossy("a\xffz"), "a\uFFFDz");
    EXPECT_EQ(quab::to_utf8_lossy("a\xe4\xb8z"), "a\uFFFDz");
}

}  // namespace
