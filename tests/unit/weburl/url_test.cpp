#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>

#include "weburl/url.hpp"

namespace {

using nlohmann::json;
using weburl::Url;
using weburl::url_parse;

// Reads a data file. A lone surrogate escape becomes U+FFFD first, as it does when script
// hands such a string to the URL parser.
std::optional<json> load_data(const std::string& name) {
    std::ifstream file(std::string(WPT_URL_DIR) + "/" + name);
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto surrogate = [&](size_t i, char lo, char hi) {
        return i + 6 <= text.size() && text.compare(i, 2, "\\u") == 0 && (text[i + 2] == 'd' || text[i + 2] == 'D') &&
               std::toupper(static_cast<unsigned char>(text[i + 3])) >= lo &&
               std::toupper(static_cast<unsigned char>(text[i + 3])) <= hi;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != 'u') {
            ++i;  // an escaped character, perhaps a backslash
        } else if (surrogate(i, '8', 'B')) {
            if (surrogate(i + 6, 'C', 'F'))
                i += 11;
            else
                text.replace(i, 6, "\\uFFFD");
        } else if (surrogate(i, 'C', 'F')) {
            text.replace(i, 6, "\\uFFFD");
        }
    }
    return json::parse(text);
}

// Input text with bytes outside printable ASCII shown as \xNN.
std::string show(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// NOLINTBEGIN(bugprone-macro-parentheses): var is a name being declared
#define LOAD_OR_SKIP(var, name)                                                               \
    const auto var = load_data(name);                                                         \
    if (!var) {                                                                               \
        GTEST_SKIP() << "conformance data " << WPT_URL_DIR << "/" << (name) << " is missing"; \
    }                                                                                         \
    static_assert(true)
// NOLINTEND(bugprone-macro-parentheses)

void expect_components(const Url& url, const json& want) {
    EXPECT_EQ(url.href(), want["href"].get<std::string>());
    EXPECT_EQ(url.protocol(), want["protocol"].get<std::string>());
    EXPECT_EQ(url.username(), want["username"].get<std::string>());
    EXPECT_EQ(url.password(), want["password"].get<std::string>());
    EXPECT_EQ(url.host(), want["host"].get<std::string>());
    EXPECT_EQ(url.hostname(), want["hostname"].get<std::string>());
    EXPECT_EQ(url.port(), want["port"].get<std::string>());
    EXPECT_EQ(url.pathname(), want["pathname"].get<std::string>());
    EXPECT_EQ(url.search(), want["search"].get<std::string>());
    EXPECT_EQ(url.hash(), want["hash"].get<std::string>());
    if (want.contains("origin")) {
        EXPECT_EQ(url.origin(), want["origin"].get<std::string>());
    }
}

TEST(UrlTestData, EveryCase) {
    LOAD_OR_SKIP(data, "urltestdata.json");
    int checked = 0;
    for (const json& test : *data) {
        if (!test.is_object()) continue;
        const auto input = test["input"].get<std::string>();
        SCOPED_TRACE(testing::Message() << "input " << test["input"].dump() << " base " << test["base"].dump());
        const auto url = test["base"].is_null() ? url_parse(input) : url_parse(input, test["base"].get<std::string>());
        ++checked;
        if (test.value("failure", false)) {
            EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
        } else {
            ASSERT_TRUE(url.has_value());
            expect_components(*url, test);
        }
    }
    std::printf("urltestdata.json: %d cases\n", checked);
}

// Code points whose IDNA status changed after Unicode 15.0, the version of the mapping table
// in ICU 72 (Debian 12). The host data follows a later table.
bool has_code_point_changed_after_15_0(std::string_view s) {
    static const std::pair<char32_t, char32_t> changed[] = {
        {0x04C0, 0x04C0},   {0x10A0, 0x10C5},   {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180E, 0x180E},
        {0x1E9E, 0x1E9E},   {0x206A, 0x206F},   {0x2132, 0x2132},   {0x2183, 0x2183},   {0x3164, 0x3164},
        {0xFFA0, 0xFFA0},   {0x1D173, 0x1D17A}, {0x2F868, 0x2F868}, {0x2F874, 0x2F874}, {0x2F91F, 0x2F91F},
        {0x2F95F, 0x2F95F}, {0x2F9BF, 0x2F9BF}, {0x323B0, 0x3347F},
    };
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (int k = 1; k < len && i + k < s.size(); ++k) cp = cp << 6 | (s[i + k] & 0x3F);
        for (const auto& [lo, hi] : changed)
            if (cp >= lo && cp <= hi) return true;
        i += len;
    }
    return false;
}

// What the data's expectation for one host case is worth.
enum class Verdict { check, skip };

// Domain to ASCII, seen through the parser as the host of an https URL.
template <typename Judge>
void check_hosts(const json& data, const char* name, Judge judge) {
    int cases = 0, skipped = 0;
    for (const json& test : data) {
        if (!test.is_object()) continue;
        const auto input = test["input"].get<std::string>();
        if (input.empty()) continue;  // "https:///x" would read as another host
        SCOPED_TRACE(testing::Message() << name << " input " << test["input"].dump());
        const auto url = url_parse("https://" + input + "/x");
        ++cases;
        if (test["output"].is_null()) {
            EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
            continue;
        }
        const auto output = test["output"].get<std::string>();
        switch (judge(input)) {
        case Verdict::skip:
            // Not judged; counted as skipped only when the result differs from the data.
            if (!url || url->href() != "https://" + output + "/x") ++skipped;
            continue;
        case Verdict::check: break;
        }
        if (!url) {
            ADD_FAILURE() << "does not parse";
            continue;
        }
        EXPECT_EQ(url->host(), output);
        EXPECT_EQ(url->hostname(), output);
        EXPECT_EQ(url->pathname(), "/x");
        EXPECT_EQ(url->href(), "https://" + output + "/x");
    }
    std::printf("%s: %d cases, %d skipped as they differ\n", name, cases, skipped);
}

TEST(ToAsciiData, EveryCase) {
    LOAD_OR_SKIP(data, "toascii.json");
    check_hosts(*data, "toascii.json", [](const std::string& input) {
        if (has_code_point_changed_after_15_0(input)) return Verdict::skip;
        return Verdict::check;
    });
}

// The Unicode IDNA conformance cases, as the URL Standard applies them.
TEST(IdnaTestV2Data, EveryCase) {
    LOAD_OR_SKIP(data, "IdnaTestV2.json");
    check_hosts(*data, "IdnaTestV2.json", [](const std::string& input) {
        if (has_code_point_changed_after_15_0(input)) return Verdict::skip;
        return Verdict::check;
    });
}

TEST(PercentEncodingData, Utf8QueryAndFragment) {
    LOAD_OR_SKIP(data, "percent-encoding.json");
    for (const json& test : *data) {
        if (!test.is_object() || !test["output"].contains("utf-8")) continue;
        const auto input = test["input"].get<std::string>();
        const auto want = test["output"]["utf-8"].get<std::string>();
        const auto url = url_parse("https://doesnotmatter.invalid/?" + input + "#" + input);
        ASSERT_TRUE(url.has_value()) << input;
        EXPECT_EQ(url->search(), "?" + want);
        EXPECT_EQ(url->hash(), "#" + want);
    }
}

// Input is bytes meant as UTF-8: ill-formed sequences read as U+FFFD, decoded before tabs
// and newlines are removed.
TEST(UrlParse, IllFormedUtf8) {
    const struct {
        std::string input;
        std::optional<std::string> href;
    } cases[] = {
        {"http://h/\xFF", "http://h/%EF%BF%BD"},
        {"http://h/\xC3\t\xA9", "http://h/%EF%BF%BD%EF%BF%BD"},
        {"http://h/\xC3\xA9", "http://h/%C3%A9"},
        {"http://h/\xE2\x82", "http://h/%EF%BF%BD"},
        {"http://h/\xED\xA0\x80", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
        {"http://h/\xC0\xAF", "http://h/%EF%BF%BD%EF%BF%BD"},
        {"sc:\xF0\x9F\x98?\x80#\xF8", "sc:%EF%BF%BD?%EF%BF%BD#%EF%BF%BD"},
        {"http://\xFF/", std::nullopt},
        {"http://h%FF/", std::nullopt},
        {"sc://\xFF/", "sc://%EF%BF%BD/"},
        {std::string("http://h/a\0b", 12), "http://h/a%00b"},
    };
    for (const auto& c : cases) {
        const auto url = url_parse(c.input);
        SCOPED_TRACE(show(c.input));
        ASSERT_EQ(url.has_value(), c.href.has_value());
        if (url) {
            EXPECT_EQ(url->href(), *c.href);
        }
    }
}

TEST(UrlParse, Accessors) {
    const auto url = url_parse("HTTPS://u:p@Example.COM:8443/a/../b?q#f");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_TRUE(url->has_host());
    EXPECT_EQ(url->hostname(), "example.com");
    EXPECT_EQ(url->port_number(), 8443);
    EXPECT_EQ(url->port_or_default(), 8443);
    EXPECT_EQ(url->query(), "q");
    EXPECT_EQ(url->fragment(), "f");
    EXPECT_TRUE(url->is_special());
    EXPECT_FALSE(url->has_opaque_path());

    const auto plain = url_parse("https://h:443");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->href(), "https://h/");
    EXPECT_EQ(plain->port_number(), std::nullopt);
    EXPECT_EQ(plain->port_or_default(), 443);
    EXPECT_EQ(plain->query(), std::nullopt);

    const auto empty_parts = url_parse("https://h/?#");
    ASSERT_TRUE(empty_parts.has_value());
    EXPECT_EQ(empty_parts->query(), "");
    EXPECT_EQ(empty_parts->search(), "");
    EXPECT_EQ(empty_parts->href(), "https://h/?#");

    const auto opaque = url_parse("mailto:a@b");
    ASSERT_TRUE(opaque.has_value());
    EXPECT_TRUE(opaque->has_opaque_path());
    EXPECT_FALSE(opaque->has_host());
    EXPECT_EQ(opaque->port_or_default(), std::nullopt);

    EXPECT_FALSE(url_parse("/relative").has_value());
    EXPECT_FALSE(url_parse("x", "not a base").has_value());
    EXPECT_EQ(url_parse("../c", "https://h/a/b")->href(), "https://h/c");
}

// Random text made of the characters the parser reacts to: every result must serialise
// to an address that parses back to itself, and nothing may crash or read out of bounds.
TEST(UrlParse, RandomInputRoundTrips) {
    static const std::string alphabet[] = {
        "/",
        "\\",
        ":",
        "@",
        "[",
        "]",
        "%",
        "%2e",
        ".",
        "..",
        "?",
        "#",
        "a",
        "X",
        "0",
        "9",
        "0x",
        "f",
        "-",
        " ",
        "\t",
        "\x01",
        "\x7f",
        "\xC3",
        "\xA9",
        "\xFF",
        "\xE2\x80\x8D",
        "\xD9\x8A",
        "xn--",
        "C|",
        "c:",
        "::",
        "1.2",
        "http:",
        "https://",
        "file:",
        "sc:",
        "//",
        "localhost",
        "%41",
        "^",
        "|",
        "'",
        "\"",
        "{",
        std::string(1, '\0'),
    };
    const Url* bases[3] = {};
    const auto base_http = url_parse("https://u:p@h:8/a/b?q#f");
    const auto base_file = url_parse("file:///C:/x/y");
    bases[1] = &*base_http;
    bases[2] = &*base_file;
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1);
    std::uniform_int_distribution<int> length(0, 14);
    for (int i = 0; i < 20000; ++i) {
        std::string input;
        for (int k = length(rng); k > 0; --k) input += alphabet[pick(rng)];
        const auto url = url_parse(input, bases[i % 3]);
        if (!url) continue;
        const std::string href = url->href();
        const auto again = url_parse(href);
        ASSERT_TRUE(again.has_value()) << show(input) << " -> " << href;
        EXPECT_EQ(again->href(), href) << show(input);
    }
}

}  // namespace
