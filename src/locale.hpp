// Choices that follow the user's locale: the main window's title and the page's boot language.
#pragma once
#include <string>
#include <string_view>

namespace kelto {

inline constexpr std::string_view TITLE_ENGLISH = "Live TV";
inline constexpr std::string_view TITLE_PERSIAN =
    "\u062A\u0644\u0648\u06CC\u0632\u06CC\u0648\u0646\u0650 \u0632\u0646\u062F\u0647\u0654";

bool is_persian_locale(std::string_view language);

// Reads LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
std::string window_title_for_locale();

// Two lower-case bytes taken from LC_ALL, LC_MESSAGES or LANG, or empty.
std::string boot_language();

}  // namespace kelto
