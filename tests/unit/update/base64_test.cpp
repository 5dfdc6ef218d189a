// Lenient base64.
#include <gtest/gtest.h>

#include <random>

#include "support.hpp"
#include "update/base64.hpp"

namespace {

using namespace kelto::update;
using update_test::Bytes;

struct Base64Case {
    std::string text;
    std::optional<std::string> bytes;  // none: "bad base64"
};

TEST(LenientBase64, Decodes) {
    const std::vector<Base64Case> cases = {
        {"QQ==", "A"},
        {"QQ", "A"},
        {"Q Q", "A"},
        {"Q", ""},
        {"QQ==QUJD", "A"},
        {"QQ!", std::nullopt},
        {"!QQ", std::nullopt},
        {"QQ=!", "A"},
        {"\tQ\nU\rJ D", "ABC"},
        {"QUJD\r\nRA", "ABCD"},
        {"QUJDRA=", "ABCD"},
        {"QUI", "AB"},
        {"QUJDREVG", "ABCDEF"},
        {"", ""},
        {"  \n\t\r", ""},
        {"=", ""},
        {"=QUJD", ""},
        {"Q\vQ", std::nullopt},
        {"Q\fQ", std::nullopt},
        {std::string("QQ\0", 3), std::nullopt},
        {"QQ-_", std::nullopt},
        {"QQ\xc3\xa9", std::nullopt},
        {"+/+/", "\xfb\xff\xbf"},
        {"QR", "A"},  // bits left over are dropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto decoded = decode_lenient_base64(c.text);
        if (!c.bytes) {
            EXPECT_FALSE(decoded);
            continue;
        }
        ASSERT_TRUE(decoded);
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes);
    }
}

TEST(LenientBase64, EveryLengthFitsItsBound) {
    for (size_t size = 0; size < 40; ++size) {
        Bytes original = update_test::pattern_bytes(size, uint32_t(size));
        for (const std::string& text : {update_test::base64(original), update_test::base64(original) + " "}) {
            auto decoded = decode_lenient_base64(text);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(*decoded, original) << size;
        }
    }
}

// One character at a time, as the rules read.
std::optional<std::string> reference_decode(std::string_view text) {
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        auto value = alphabet.find(c);
        if (value == std::string_view::npos) return std::nullopt;
        bits = bits << 6 | uint32_t(value);
        if ((count += 6) >= 8) out += char(bits >> (count -= 8));
    }
    return out;
}

TEST(LenientBase64, EveryByteAtEveryPlaceOfABlock) {
    std::string base;
    for (int i = 0; i < 12; ++i) base += "QUJD+/09azAZ";
    for (int c = 0; c < 256; ++c) {
        for (size_t at = 0; at < 72; ++at) {
            std::string text = base;
            text[at] = char(c);
            auto decoded = decode_lenient_base64(text);
            auto expected = reference_decode(text);
            ASSERT_EQ(decoded.has_value(), expected.has_value()) << c << " at " << at;
            if (decoded) {
                ASSERT_EQ(std::string(decoded->begin(), decoded->end()), *expected) << c << " at " << at;
            }
        }
    }
}

TEST(LenientBase64, BlanksAnywhereInLargeText) {
    Bytes original = update_test::pattern_bytes(100'003);
    std::string text = update_test::base64(original);
    std::mt19937 random(7);
    std::string spaced;
    for (char c : text) {
        spaced += c;
        if (random() % 13 == 0) spaced += " \t\r\n"[random() % 4];
    }
    for (const std::string& t : {text, spaced}) {
        auto decoded = decode_lenient_base64(t);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, original);
    }
    spaced[spaced.size() / 2] = '*';
    EXPECT_FALSE(decode_lenient_base64(spaced));
}

}  // namespace
