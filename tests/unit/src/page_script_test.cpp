/*
 * Checks the script text that is put into a page: how values are quoted as JavaScript strings and
 * how the finished script is laid out. A script is a few assignments with quoted values, followed
 * by the fixed bridge text. The quoting therefore has to hold for any value, since a stray quote
 * or line break would break everything after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "page_script.hpp"

namespace {

using kelto::js_string_literal;

// Expected literals are raw strings, so they read as the page receives them. Printable letters and
// emoji stay as they are, while controls, combining marks, format characters and spaces other than
// U+0020 are escaped.
TEST(StringLiteral, Table) {
    struct Case {
        // An owning string with an explicit length where needed, because a plain literal would end
        // at the zero byte.
        std::string value;
        std::string literal;
    } cases[] = {
        {"", R"("")"},
        {"https://app.kelto.tv/app/lumo?a=1&b='2'", R"("https://app.kelto.tv/app/lumo?a=1&b='2'")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"a\nb\rc\td", R"("a\nb\rc\td")"},
        {std::string("x\0y", 3), R"("x\0y")"},
        {std::string("x\0", 2), R"("x\0")"},
        {std::string("\0"
                     "7",
                     2),
         R"("\u{0}7")"},  // "\07" would be an octal escape
        {"\x01\x7f", R"("\u{1}\u{7f}")"},
        {"line\u2028para\u2029", R"("line\u{2028}para\u{2029}")"},
        {"e\u0301", R"("e\u{301}")"},                     // combining mark
        {"\u200d\u00ad", R"("\u{200d}\u{ad}")"},          // format characters
        {"a b\u00a0c\u3000", R"("a b\u{a0}c\u{3000}")"},  // only U+0020 of the spaces stays
        {"\ue000\U000F0000", R"("\u{e000}\u{f0000}")"},   // private use
        {"\u0378", R"("\u{378}")"},                       // unassigned
        {"\u062A\u0644\u0648\u06CC\u0632", "\"\u062A\u0644\u0648\u06CC\u0632\""},
        {"\u00e9\u00df\u4e2d", "\"\u00e9\u00df\u4e2d\""},
        {"\U0001F600", "\"\U0001F600\""},  // emoji
        {"\xff", R"("\u{fffd}")"},         // not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(js_string_literal(c.value), c.literal) << c.literal;
}

TEST(PageScript, BootScriptHead) {
    const std::string script = kelto::boot_script("https://app.kelto.tv/x", "fa");
    const std::string head = "window.__KT_PANEL_URL=\"https://app.kelto.tv/x\";\nwindow.__KT_BOOT_LANG=\"fa\";\n";
    // Must hold before the rest is cut off: substr throws when the script is shorter than the
    // head.
    ASSERT_TRUE(script.starts_with(head));
    EXPECT_EQ(script.substr(head.size()), kelto::page_script_text());
}

// This head sets only the address; unlike the boot script it has no language line.
TEST(PageScript, OpenWindowScriptHead) {
    const std::string script = kelto::open_window_script("https://app.kelto.tv/app/lumo?standalone=1");
    const std::string head = "window.__KT_PANEL_URL=\"https://app.kelto.tv/app/lumo?standalone=1\";\n";
    ASSERT_TRUE(script.starts_with(head));
    EXPECT_EQ(script.substr(head.size()), kelto::page_script_text());
}

TEST(PageScript, BridgeThenGuardWithDomainFilledIn) {
    const std::string_view bridge = kelto::page_script_text();
    const size_t installed = bridge.find("__KELTO_DESKTOP_BRIDGE_INSTALLED__");
    const size_t guard = bridge.find("__KT_SCOPE_GUARD__");
    ASSERT_NE(installed, std::string_view::npos);
    // Needed for the order check: npos is the largest size_t, so a missing guard would otherwise
    // pass as coming later.
    ASSERT_NE(guard, std::string_view::npos);
    EXPECT_LT(installed, guard);
    // No placeholder starting with this mark may be left unfilled.
    EXPECT_EQ(bridge.find("@KELTO_"), std::string_view::npos);
}

}  // namespace
