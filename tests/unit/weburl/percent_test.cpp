#include <gtest/gtest.h>

#include "weburl/percent.hpp"

namespace {

using namespace weburl;

// The printable ASCII characters each set encodes; every set also encodes C0 controls,
// DEL and every non-ASCII byte.
TEST(Percent, EncodeSets) {
    const struct {
        const char* name;
        EncodeSet set;
        std::string printable;
    } sets[] = {
        {"c0 control", c0_control_set, ""},
        {"fragment", fragment_set, " \"<>`"},
        {"query", query_set, " \"#<>"},
        {"special-query", special_query_set, " \"#'<>"},
        {"path", path_set, " \"#<>?^`{}"},
        {"userinfo", userinfo_set, " \"#/:;<=>?@[\\]^`{|}"},
        {"component", component_set, " \"#$%&+,/:;<=>?@[\\]^`{|}"},
        {"form-urlencoded", form_urlencoded_set, " !\"#$%&'()+,/:;<=>?@[\\]^`{|}~"},
    };
    for (const auto& s : sets) {
        std::string encoded;
        for (int c = 0x20; c < 0x7F; ++c)
            if (s.set.contains(static_cast<unsigned char>(c))) encoded.push_back(static_cast<char>(c));
        EXPECT_EQ(encoded, s.printable) << s.name;
        for (int b : {0x00, 0x1F, 0x7F, 0x80, 0xFF})
            EXPECT_TRUE(s.set.contains(static_cast<unsigned char>(b))) << s.name << " " << b;
    }
}

TEST(Percent, Encode) {
    EXPECT_EQ(percent_encode("a b+c/\xC3\xA9", component_set), "a%20b%2Bc%2F%C3%A9");
    EXPECT_EQ(percent_encode("a b*~", form_urlencoded_set, true), "a+b*%7E");
    EXPECT_EQ(percent_encode(std::string("\0\x1F\x7F", 3), c0_control_set), "%00%1F%7F");
    EXPECT_EQ(percent_encode("", path_set), "");
    std::string out = "x";
    percent_encode_append(out, "?#", query_set);
    EXPECT_EQ(out, "x?%23");
}

TEST(Percent, Decode) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"%41%4a%4A", "AJJ"},
        {"%zz%4%", "%zz%4%"},
        {"%%41", "%A"},
        {"%C3%A9", "\xC3\xA9"},
        {"%ff%00", std::string("\xFF\0", 2)},
        {"a+b", "a+b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

}  // namespace
