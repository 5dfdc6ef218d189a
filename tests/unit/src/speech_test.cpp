/*
 * Checks the small text helpers behind speech: the rate argument, the language code, the length
 * cut and white space trimming. Each is a pure function from value to value, so a table of inputs
 * and results covers it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/utf8.hpp"
#include "commands/speech.hpp"
#include "text.hpp"

namespace {

// The argument is the percentage above or below normal speed, rounded and held between -90 and
// 100. 1.125 is 12.5 percent over and gives 13, 0.875 gives -13, so halves round away from zero.
// NaN counts as normal speed.
TEST(Speech, RateArgument) {
    struct Case {
        float rate;
        std::string_view argument;
    } cases[] = {
        {1.0f, "0"},
        {0.0f, "-90"},
        {-3.0f, "-90"},
        {0.1f, "-90"},
        {0.05f, "-90"},
        {2.0f, "100"},
        {3.0f, "100"},
        {1.125f, "13"},
        {0.875f, "-13"},
        {1.5f, "50"},
        {0.5f, "-50"},
        {1.004f, "0"},
        {1.006f, "1"},
        {1e30f, "100"},
        {std::numeric_limits<float>::infinity(), "100"},
        {-std::numeric_limits<float>::infinity(), "-90"},
        {std::nanf(""), "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(kelto::tts_rate_argument(c.rate), c.argument) << c.rate;
}

// The code ends at the first "-" or "_", so a leading separator leaves it empty.
TEST(Speech, LanguageCode) {
    struct Case {
        std::string_view lang, code;
    } cases[] = {{"en-US", "en"}, {"pt_BR", "pt"}, {"fa", "fa"}, {"", ""}, {"-x", ""}, {"zh_Hant-TW", "zh"}};
    for (const auto& c : cases) EXPECT_EQ(kelto::tts_language_code(c.lang), c.code) << c.lang;
}

TEST(Speech, TextCutCountsCharacters) {
    const std::string ascii(401, 'a');
    EXPECT_EQ(kelto::first_code_points(ascii, kelto::TTS_MAX_CHARS), std::string(400, 'a'));
    std::string wide;
    // 400 characters but 1600 bytes: a cut that counted bytes would shorten this text.
    for (int i = 0; i < 400; ++i) wide += "\U0001F600";  // four bytes each
    EXPECT_EQ(kelto::first_code_points(wide, kelto::TTS_MAX_CHARS), wide);
    EXPECT_EQ(kelto::first_code_points(wide + "x", kelto::TTS_MAX_CHARS), wide);
    EXPECT_EQ(kelto::first_code_points("\u0633\u0644\u0627\u0645", 3), "\u0633\u0644\u0627");
}

// U+200B is invisible but is not Unicode white space, so it stays.
TEST(Text, TrimWhiteSpace) {
    struct Case {
        std::string_view text, trimmed;
    } cases[] = {
        {"", ""}, {" \t\n", ""}, {"  a b  ", "a b"}, {"\u00a0\u2003x\u3000\u2028", "x"}, {"\u200bx", "\u200bx"},
    };
    for (const auto& c : cases) EXPECT_EQ(base::trim_white_space(c.text), c.trimmed) << c.text;
}

}  // namespace
