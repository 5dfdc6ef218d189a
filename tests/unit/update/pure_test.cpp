// Name cleaning, lenient base64, progress and answer text.
#include <gtest/gtest.h>

#include <random>

#include "base/utf8.hpp"
#include "support.hpp"
#include "update/base64.hpp"
#include "update/name.hpp"
#include "update/progress.hpp"

namespace {

using namespace kelto::update;
using update_test::Bytes;

struct NameCase {
    std::string filename;
    std::string cleaned;  // empty: "bad installer name"
    // Compared only when cleaning succeeds, so the failing rows give just {}.
    std::optional<InstallerKind> kind;
};

TEST(InstallerName, CleansAndKnowsKinds) {
    using enum InstallerKind;
    // The last dot decides the kind, so "x.exe.deb" is a Deb, and case does not matter for it, as
    // "Setup.EXE" shows, though the cleaned name keeps its capitals. Dots at both ends are
    // stripped before the kind is read: "...x.msi..." becomes "x.msi". A path that ends in a
    // separator has no name left and is refused.
    const std::vector<NameCase> cases = {
        {"../../x.deb", "x.deb", Deb},
        {"C:\\Users\\me\\Downloads\\Setup.EXE", "Setup.EXE", Exe},
        {"my setup (1).deb", "mysetup1.deb", Deb},
        {"\xd0\xbf\xd1\x80\xd0\xbe\xd0\xb3.deb", "deb", std::nullopt},
        {"x.deb.", "x.deb", Deb},
        {".deb", "deb", std::nullopt},
        {"...x.msi...", "x.msi", Msi},
        {"Lumo-1.2_x86_64.AppImage", "Lumo-1.2_x86_64.AppImage", AppImage},
        {std::string("a\0b.exe", 7), "ab.exe", Exe},
        {"x.exe.deb", "x.exe.deb", Deb},
        {"x.tar.gz", "x.tar.gz", std::nullopt},
        {"x.deb/", "", {}},
        {"dir\\", "", {}},
        {"", "", {}},
        {"...", "", {}},
        {"(){}", "", {}},
        {std::string(124, 'a') + ".deb", std::string(124, 'a') + ".deb", Deb},
        {std::string(125, 'a') + ".deb", "", {}},
        {"/" + std::string(124, 'b') + ".deb", std::string(124, 'b') + ".deb", Deb},
        {std::string(10'000, 'c') + ".exe", "", {}},
        {std::string(9'000, '/') + "y.deb", "y.deb", Deb},
    };
    for (const auto& c : cases) {
        // Some names run to thousands of characters, so the trace shows only the first 40.
        SCOPED_TRACE(c.filename.substr(0, 40));
        auto cleaned = clean_installer_name(c.filename);
        if (c.cleaned.empty()) {
            ASSERT_FALSE(cleaned);
            EXPECT_EQ(cleaned.error(), "bad installer name");
            continue;
        }
        // Ends the test before the result is dereferenced without a value.
        ASSERT_TRUE(cleaned) << cleaned.error();
        EXPECT_EQ(*cleaned, c.cleaned);
        EXPECT_EQ(installer_kind(*cleaned), c.kind);
    }
}

TEST(InstallerName, StartedNamesAreBeyondEveryBegin) {
    using namespace std::string_literals;
    for (const std::string& name :
         {"x.deb"s, "Setup.EXE"s, "Lumo-1.2_x86_64.AppImage"s, std::string(124, 'a') + ".msi"}) {
        const std::string started = started_name(name);
        SCOPED_TRACE(started.substr(0, 40));
        EXPECT_EQ(installer_kind(started), installer_kind(name));
        // Whatever the page names, cleaning never gives a started name.
        for (const std::string& filename :
             {started, "dir/" + started, "..\\" + started, "." + started, started + ".", "x/./" + started}) {
            auto cleaned = clean_installer_name(filename);
            EXPECT_TRUE(!cleaned || !cleaned->starts_with('.')) << filename;
            // A refused name turns into the empty string here, which cannot equal started, because
            // started has just been shown to have an installer kind.
            EXPECT_NE(cleaned.value_or(""), started) << filename;
        }
    }
}

struct Base64Case {
    std::string text;
    // An empty string here means success with no bytes, which is not the same as no value.
    std::optional<std::string> bytes;  // none: "bad base64"
};

TEST(LenientBase64, Decodes) {
    // Each letter adds 6 bits and each full 8 give a byte: "QQ" holds 12 bits, so one byte comes
    // out and 4 bits are dropped, while a lone "Q" gives none. The first "=" ends the text and
    // nothing behind it is looked at, so "QQ=!" passes and "QQ!" fails. Space, tab, newline and
    // carriage return are skipped, but vertical tab, form feed and the URL-safe "-" and "_" are
    // errors.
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
            // Only the failure is checked here, not its text.
            EXPECT_FALSE(decoded);
            continue;
        }
        ASSERT_TRUE(decoded);
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes);
    }
}

TEST(LenientBase64, EveryLengthFitsItsBound) {
    // Sizes 0 to 39 cover all three remainders modulo 3, and so texts with no, one and two padding
    // characters. The size is also the seed, so the bytes differ from one length to the next.
    for (size_t size = 0; size < 40; ++size) {
        Bytes original = update_test::pattern_bytes(size, uint32_t(size));
        // The second text carries a trailing blank, so its length is no longer a multiple of 4,
        // yet the decoded size must not change.
        for (const std::string& text : {update_test::base64(original), update_test::base64(original) + " "}) {
            auto decoded = decode_lenient_base64(text);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(*decoded, original) << size;
        }
    }
}

// One character at a time, as the rules read.
std::optional<std::string> reference_decode(std::string_view text) {
    // A character's position in this string is its 6-bit value.
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Holds the bits read so far, newest lowest. Bytes already written stay in the upper part
    // until shifts push them out, which does no harm because char() keeps only the low 8 bits.
    uint32_t bits = 0;
    // How many of the low bits are still unwritten; below 8 after each step.
    int count = 0;
    for (char c : text) {
        // This comes before the alphabet lookup, so bad characters after "=" cannot fail the text.
        if (c == '=') break;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        auto value = alphabet.find(c);
        if (value == std::string_view::npos) return std::nullopt;
        bits = bits << 6 | uint32_t(value);
        // For "QQ" the first Q, value 16, brings count to 6 and writes nothing. The second makes
        // bits 16 * 64 + 16 = 1040 and count 12, so count drops to 4 and 1040 >> 4 = 65 is
        // written, an "A".
        if ((count += 6) >= 8) out += char(bits >> (count -= 8));
    }
    return out;
}

// Compares the decoder with reference_decode for each byte value at each of the first 72
// positions, so errors, blanks and "=" all meet every offset within a group of four.
TEST(LenientBase64, EveryByteAtEveryPlaceOfABlock) {
    std::string base;
    // Gives 144 valid characters, so at least 72 more follow the changed one.
    for (int i = 0; i < 12; ++i) base += "QUJD+/09azAZ";
    // An int, since an 8-bit counter could not reach 256 and the loop would not end.
    for (int c = 0; c < 256; ++c) {
        for (size_t at = 0; at < 72; ++at) {
            std::string text = base;
            text[at] = char(c);
            auto decoded = decode_lenient_base64(text);
            auto expected = reference_decode(text);
            // Asserted, so that one fault does not print thousands of failures.
            ASSERT_EQ(decoded.has_value(), expected.has_value()) << c << " at " << at;
            if (decoded) {
                ASSERT_EQ(std::string(decoded->begin(), decoded->end()), *expected) << c << " at " << at;
            }
        }
    }
}

TEST(LenientBase64, BlanksAnywhereInLargeText) {
    // 100,003 is one more than a multiple of 3, so the encoded text ends in two "=".
    Bytes original = update_test::pattern_bytes(100'003);
    std::string text = update_test::base64(original);
    // The fixed seed puts the blanks in the same places on each run.
    std::mt19937 random(7);
    std::string spaced;
    for (char c : text) {
        spaced += c;
        // Adds a blank after about one character in 13, so runs between blanks vary in length and
        // groups of four get split at different points.
        if (random() % 13 == 0) spaced += " \t\r\n"[random() % 4];
    }
    for (const std::string& t : {text, spaced}) {
        auto decoded = decode_lenient_base64(t);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, original);
    }
    // A "*" is outside the alphabet and is no blank. In the middle it stands well before the
    // padding, so the decoder must reach it.
    spaced[spaced.size() / 2] = '*';
    EXPECT_FALSE(decode_lenient_base64(spaced));
}

TEST(Progress, Percent) {
    struct Case {
        uint64_t received, total;
        int32_t percent;
    };
    // The type must be spelled out because the rows are braced lists, and the structured binding
    // then names the three fields in their declared order.
    for (auto [received, total, percent] : std::vector<Case>{{1, 8, 13},
                                                             {3, 8, 38},
                                                             {5, 4, 100},
                                                             {0, 0, -1},
                                                             {7, 0, -1},
                                                             {0, 5, 0},
                                                             {1, 200, 1},
                                                             {1, 201, 0},
                                                             {1, 3, 33},
                                                             {2, 3, 67},
                                                             {8, 8, 100},
                                                             {UINT64_MAX, 1, 100}}) {
        EXPECT_EQ(percent_of(received, total), percent) << received << "/" << total;
    }
}

TEST(Progress, PayloadKeepsKeyOrder) {
    EXPECT_EQ(progress_payload(progress_of(1, 8)).dump(), R"({"received":1,"total":8,"percent":13})");
    // With a total of 0 the payload still carries all three keys, and -1 stands for the percentage
    // that cannot be known.
    EXPECT_EQ(progress_payload(progress_of(5, 0)).dump(), R"({"received":5,"total":0,"percent":-1})");
}

TEST(AnswerText, InvalidSequencesBecomeReplacementCharacters) {
    // U+FFFD in UTF-8.
    const std::string fffd = "\xef\xbf\xbd";
    // A sequence cut short, such as e2 82, is replaced once as a whole. In f0 80 80 and ed a0 80
    // the second byte can never follow the first, so no valid start exists and each of the three
    // bytes gets its own replacement.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/tmp/kelto-update/x.deb", "/tmp/kelto-update/x.deb"},
        {"/t\xc3\xa9mp/x.deb", "/t\xc3\xa9mp/x.deb"},
        {"/t\xffmp", "/t" + fffd + "mp"},
        {"a\xe2\x82", "a" + fffd},
        {"\xf0\x80\x80", fffd + fffd + fffd},
        {"\xed\xa0\x80", fffd + fffd + fffd},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(base::lossy_utf8(bytes), text);
}

}  // namespace
