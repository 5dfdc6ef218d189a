/*
 * Checks how the locale variables of the environment choose the window title and the language
 * handed to the page at boot. Each row sets all four variables, calls the function under test and
 * compares the result. The two choices follow different rules for LANGUAGE and for surrounding
 * spaces, so a row from one table cannot be moved to the other unchanged. The variables belong to
 * the whole process and keep the last row's values after a test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "locale.hpp"
#include "test_support/env.hpp"

namespace {

// Rows fill these by position: LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
struct LocaleEnv {
    std::optional<std::string> language, lc_all, lc_messages, lang;
};

// Passes on all four, the unset ones too, so that no row inherits a value from the row before.
void apply(const LocaleEnv& env) {
    test_support::set_env("LANGUAGE", env.language);
    test_support::set_env("LC_ALL", env.lc_all);
    test_support::set_env("LC_MESSAGES", env.lc_messages);
    test_support::set_env("LANG", env.lang);
}

constexpr auto EN = kelto::TITLE_ENGLISH;
constexpr auto FA = kelto::TITLE_PERSIAN;
const std::nullopt_t unset = std::nullopt;

TEST(WindowTitle, PersianTitleIsExact) {
    // The size counts bytes, not characters.
    EXPECT_EQ(FA.size(), 29u);
    EXPECT_EQ(FA,
              "\xD8\xAA\xD9\x84\xD9\x88\xDB\x8C\xD8\xB2\xDB\x8C\xD9\x88\xD9\x86\xD9\x90 "
              "\xD8\xB2\xD9\x86\xD8\xAF\xD9\x87\xD9\x94");
}

// The first non-blank of LC_ALL, LC_MESSAGES and LANG gives the locale. LANGUAGE can override it,
// but not when the locale is missing, "C", "C.UTF-8" or "POSIX"; lower-case "c" is no such
// exception. In LANGUAGE the first non-blank entry decides: ":fa" gives Persian, " en : fa"
// English. Text that is not valid Unicode does not select Persian.
TEST(WindowTitle, ByLocale) {
    struct Case {
        LocaleEnv env;
        std::string_view title;
    } cases[] = {
        {{"fa", unset, unset, unset}, EN},
        {{"fa", " ", "", "\t"}, EN},
        {{unset, unset, unset, "fa_IR.UTF-8"}, FA},
        {{unset, unset, unset, "FA"}, FA},
        {{unset, unset, unset, "fas"}, FA},
        {{unset, unset, unset, "per"}, FA},
        {{unset, unset, unset, "pes_AF"}, FA},
        {{unset, unset, unset, "prs@x"}, FA},
        {{unset, unset, unset, "far"}, EN},
        {{unset, unset, unset, "f"}, EN},
        {{unset, unset, unset, "_fa"}, EN},
        {{unset, unset, unset, " \u3000fa_IR.UTF-8\u00A0\n"}, FA},
        {{unset, "  ", unset, "fa_IR.UTF-8"}, FA},
        {{unset, "en_US.UTF-8", unset, "fa_IR.UTF-8"}, EN},
        {{unset, unset, "fa_IR", "en_US"}, FA},
        {{"fa:en", unset, unset, "en_US.UTF-8"}, FA},
        {{"en", unset, unset, "fa_IR.UTF-8"}, EN},
        {{"fa", unset, unset, "C.UTF-8"}, EN},
        {{"fa", unset, unset, "C"}, EN},
        {{"fa", unset, unset, "POSIX"}, EN},
        {{"fa", unset, unset, "c"}, FA},
        {{":fa", unset, unset, "en_US"}, FA},
        {{" : :: ", unset, unset, "fa_IR"}, FA},
        {{" : :: ", unset, unset, "en_US"}, EN},
        {{" en : fa", unset, unset, "fa"}, EN},
        {{unset, "fa\xFF", unset, "en_US"}, EN},
        {{"fa\xC0\x80", unset, unset, "en_US"}, EN},
        {{unset, unset, unset, unset}, EN},
    };
    for (const auto& c : cases) {
        apply(c.env);
        EXPECT_EQ(kelto::window_title_for_locale(), c.title)
            << "LANGUAGE=" << c.env.language.value_or("<unset>") << " LC_ALL=" << c.env.lc_all.value_or("<unset>")
            << " LC_MESSAGES=" << c.env.lc_messages.value_or("<unset>") << " LANG=" << c.env.lang.value_or("<unset>");
    }
}

// Outer white space and ASCII letter case are ignored. The code must end there or be followed by a
// separator, so "far" and "fa" with a combining accent fail.
TEST(WindowTitle, IsPersianLocale) {
    for (auto yes : {"fa", "FA", "Fa-IR", "fas.UTF-8", "per@x", " pes ", "prs_AF"})
        EXPECT_TRUE(kelto::is_persian_locale(yes)) << yes;
    for (auto no : {"", "  ", "far", "f", "_fa", "-fa", "en", "fa\u0301", "\uFF26A"})
        EXPECT_FALSE(kelto::is_persian_locale(no)) << no;
}

// Unlike the title, this ignores LANGUAGE and does not trim, so " fa_IR" gives nothing. A value
// that yields no language passes the choice on: with LC_ALL "C.UTF-8" and LANG "fa_IR.UTF-8" the
// result is "fa". Each result here is either empty or exactly two bytes long.
TEST(BootLanguage, ByLocale) {
    struct Case {
        LocaleEnv env;
        std::string_view language;
    } cases[] = {
        {{unset, "C.UTF-8", unset, "fa_IR.UTF-8"}, "fa"},
        {{unset, unset, "en_US.UTF-8", "fa_IR"}, "en"},
        {{unset, unset, unset, "Fa-ir"}, "fa"},
        {{unset, unset, unset, "POSIX"}, ""},
        {{unset, unset, unset, " fa_IR"}, ""},
        {{"fa", unset, unset, unset}, ""},
        {{unset, "", unset, "de_DE"}, "de"},
        {{unset, unset, unset, "pt@euro"}, "pt"},
        {{unset, unset, unset, "\u03A9"}, "\u03C9"},  // two bytes once lower-cased
        {{unset, unset, unset, "\u0130"}, ""},        // lower-cases to three bytes
        {{unset, "fa\xFF", unset, "en"}, "en"},       // not Unicode: the next one decides
        {{unset, unset, unset, unset}, ""},
    };
    for (const auto& c : cases) {
        apply(c.env);
        EXPECT_EQ(kelto::boot_language(), c.language)
            << "LC_ALL=" << c.env.lc_all.value_or("<unset>") << " LC_MESSAGES=" << c.env.lc_messages.value_or("<unset>")
            << " LANG=" << c.env.lang.value_or("<unset>");
    }
}

}  // namespace
