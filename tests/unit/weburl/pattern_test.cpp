/*
 * Checks UrlPattern in two stages: compile splits a pattern string into eight component patterns
 * or names the part it cannot take, and matches then tests a URL against all of them. The tables
 * pin the normalised text of each component, the exact error for unsupported syntax, and which
 * URLs fit. The last test compares compile with compile_origin, which differs in how it treats a
 * path, query or fragment the pattern leaves empty. A pattern has to compile before its components
 * or matches may be used, so each test asserts that first.
 */
#include <gtest/gtest.h>

#include "weburl/pattern.hpp"

namespace {

using weburl::UrlPattern;

TEST(UrlPattern, CompilesComponents) {
    const struct {
        std::string source;
        // The order must be the same as in the got array below, since the two are compared as
        // wholes.
        std::array<std::string, 8> want;  // protocol username password hostname port pathname search hash
    } cases[] = {
        {"https://*.kelto.tv", {"https", "*", "*", "*.kelto.tv", "", "*", "*", "*"}},
        {"https://app.kelto.tv", {"https", "*", "*", "app.kelto.tv", "", "*", "*", "*"}},
        {"HTTPS://App.Kelto.TV:443", {"https", "*", "*", "app.kelto.tv", "", "*", "*", "*"}},
        {"https://app.kelto.tv/", {"https", "*", "*", "app.kelto.tv", "", "/", "*", "*"}},
        {"https://h:8443/x/*/y?q=1#f", {"https", "*", "*", "h", "8443", "/x/*/y", "q=1", "f"}},
        {"https://h?x", {"https", "*", "*", "h", "", "/", "x", "*"}},
        {"https://h#x", {"https", "*", "*", "h", "", "/", "", "x"}},
        {"https://u\\:p@h", {"https", "u", "p", "h", "", "*", "*", "*"}},
        {"https://[\\:\\:1]:8080", {"https", "*", "*", "[\\:\\:1]", "8080", "*", "*", "*"}},
        {"http*://h:*", {"http*", "*", "*", "h", "*", "*", "*", "*"}},
        {"data:*", {"data", "*", "*", "", "", "*", "*", "*"}},
        {"https://b\xC3\xBC"
         "cher.de/a b/./c/../d",
         {"https", "*", "*", "xn--bcher-kva.de", "", "/a%20b/d", "*", "*"}},
        {"https://h/a\\*b", {"https", "*", "*", "h", "", "/a\\*b", "*", "*"}},
    };
    for (const auto& c : cases) {
        const auto p = UrlPattern::compile(c.source);
        ASSERT_TRUE(p.has_value()) << c.source << ": " << p.error();
        const std::array<std::string, 8> got = {p->protocol(), p->username(), p->password(), p->hostname(),
                                                p->port(),     p->pathname(), p->search(),   p->hash()};
        EXPECT_EQ(got, c.want) << c.source;
    }
}

TEST(UrlPattern, RefusesWhatItDoesNotSupport) {
    const struct {
        std::string source, error;
    } cases[] = {
        {"https://:sub.kelto.tv", "hostname: named groups are not supported"},
        {"https://h/(\\d+)", "pathname: regular-expression groups are not supported"},
        {"https://h/{a}?", "pathname: groups are not supported"},
        {"https://h/*+", "pathname: modifiers are not supported"},
        {"https://h/a*?q", "pathname: modifiers are not supported"},
        {"https://u:p@h", "username: named groups are not supported"},
        {"https://[::1]", "hostname: a \":\" in a pattern must be escaped"},
        {"/relative/*", "a URL pattern without a base URL needs a protocol"},
        {"https://h:99999", "port: invalid text \"99999\""},
        {"https://a b", "hostname: invalid text \"a b\""},
        {"ht%tp://h", "protocol: invalid text \"ht%tp\""},
    };
    for (const auto& c : cases) {
        const auto p = UrlPattern::compile(c.source);
        // Stops here if the pattern compiled, because error() may not be read then.
        ASSERT_FALSE(p.has_value()) << c.source;
        EXPECT_EQ(p.error(), c.error) << c.source;
    }
}

TEST(UrlPattern, Matches) {
    const struct {
        const char* pattern;
        const char* url;
        bool match;
    } cases[] = {
        {"https://*.kelto.tv", "https://a.b.kelto.tv/x?y#z", true},
        {"https://*.kelto.tv", "https://app.kelto.tv:443/", true},
        {"https://*.kelto.tv", "https://kelto.tv/", false},
        {"https://*.kelto.tv", "http://app.kelto.tv/", false},
        {"https://*.kelto.tv", "https://evilkelto.tv/", false},
        {"https://*.kelto.tv", "https://app.kelto.tv:8443/", false},
        {"https://*.kelto.tv", "https://app.kelto.tv.evil.com/", false},
        {"https://app.kelto.tv", "https://APP.kelto.tv/app/lumo?standalone=1", true},
        {"https://app.kelto.tv", "https://user:pw@app.kelto.tv/", true},
        {"https://app.kelto.tv", "https://app.kelto.tv:8443/", false},
        {"https://app.kelto.tv", "https://battle-api.kelto.tv/", false},
        {"https://app.kelto.tv/", "https://app.kelto.tv/a", false},
        {"https://app.kelto.tv/", "https://app.kelto.tv", true},
        {"https://h/x/*", "https://h/x/", true},
        {"https://h/x/*", "https://h/x/y/z", true},
        {"https://h/x/*", "https://h/x", false},
        {"https://h/a\\*b", "https://h/a*b", true},
        {"https://h/a\\*b", "https://h/axb", false},
        {"https://h?x#y", "https://h/?x#y", true},
        {"https://h?x#y", "https://h/?x#z", false},
        {"https://[\\:\\:1]", "https://[0::1]/", true},
        {"https://[\\:\\:1]", "https://[::2]/", false},
        {"https://app.kelto.tv", "not a URL", false},
    };
    for (const auto& c : cases) {
        const auto p = UrlPattern::compile(c.pattern);
        ASSERT_TRUE(p.has_value()) << c.pattern << ": " << p.error();
        EXPECT_EQ(p->matches(c.url), c.match) << c.pattern << " against " << c.url;
    }
}

// An origin pattern admits any path, query and fragment it leaves empty; a plain one does not.
TEST(UrlPattern, OriginPatternWidensWhatItLeavesEmpty) {
    const auto plain = UrlPattern::compile("https://app.kelto.tv/");
    const auto origin = UrlPattern::compile_origin("https://app.kelto.tv/");
    ASSERT_TRUE(plain.has_value());
    ASSERT_TRUE(origin.has_value());
    EXPECT_FALSE(plain->matches("https://app.kelto.tv/a"));
    EXPECT_TRUE(origin->matches("https://app.kelto.tv/a?q#f"));
    EXPECT_EQ(origin->pathname(), "*");
    // Only path, query and fragment are widened; the host must still fit.
    EXPECT_FALSE(origin->matches("https://other.kelto.tv/a"));
    const auto path = UrlPattern::compile_origin("https://app.kelto.tv/app/*");
    ASSERT_TRUE(path.has_value());
    EXPECT_FALSE(path->matches("https://app.kelto.tv/b"));
    // Origin patterns refuse named groups just as plain ones do.
    EXPECT_FALSE(UrlPattern::compile_origin("https://app.kelto.tv/:id").has_value());
}

}  // namespace
