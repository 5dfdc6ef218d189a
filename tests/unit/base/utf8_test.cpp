// UTF-8 validity, trimming and lossy reading.
#include <gtest/gtest.h>

#include "base/utf8.hpp"

namespace {

// The invalid rows are a stray byte, a lead byte without its continuation, the surrogate U+D800,
// an overlong slash and a cut-off three-byte sequence.
TEST(Utf8, Validity) {
    const struct {
        std::string_view text;
        bool valid;
    } cases[] = {
        {"", true},          {"abc", true},        {"\u00e9\u4e2d\U0001F600", true},
        {"\xff", false},     {"\xc3", false},      {"\xed\xa0\x80", false},
        {"\xc0\xaf", false}, {"a\xe2\x82", false},
    };
    for (const auto& c : cases) EXPECT_EQ(base::is_valid_utf8(c.text), c.valid) << c.text;
}

// An ill-formed byte counts as content, so white space beyond it stays. The last row is U+2028
// alone, which trims to nothing.
TEST(Utf8, TrimStopsAtIllFormedBytes) {
    const struct {
        std::string_view text, trimmed;
    } cases[] = {
        {" \u00a0x\u3000", "x"},
        {"\t\xff x ", "\xff x"},
        {" x \xff\n", "x \xff"},
        {"\xe2\x80\xa8", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(base::trim_white_space(c.text), c.trimmed) << c.text;
}

TEST(Utf8, LossyReplacesEachBadSequence) {
    // The literal is split because "\xffb" would be read as one hex escape.
    EXPECT_EQ(base::lossy_utf8("a\xff"
                               "b\xc3"),
              "a\uFFFDb\uFFFD");
    EXPECT_EQ(base::lossy_utf8("plain"), "plain");
}

}  // namespace
