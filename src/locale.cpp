#include "locale.hpp"

#include <array>
#include <optional>

#include "base/env.hpp"
#include "base/utf8.hpp"
#include "text.hpp"

namespace kelto {

namespace {
constexpr std::array<const char*, 3> LOCALE_VARIABLES = {"LC_ALL", "LC_MESSAGES", "LANG"};
}

bool is_persian_locale(std::string_view language) {
    std::string_view text = base::trim_white_space(language);
    if (text.empty()) return false;
    text = text.substr(0, text.find_first_of("-.@_"));
    const std::string code = lower_case_ascii(text);
    return code == "fa" || code == "fas" || code == "per" || code == "pes" || code == "prs";
}

std::string window_title_for_locale() {
    std::optional<std::string> locale;
    for (const char* name : LOCALE_VARIABLES) {
        const auto value = base::env_text(name);
        if (!value) continue;
        const std::string_view trimmed = base::trim_white_space(*value);
        if (trimmed.empty()) continue;
        locale = std::string(trimmed);
        break;
    }
    if (!locale) return std::string(TITLE_ENGLISH);
    if (*locale == "C" || *locale == "POSIX" || locale->starts_with("C.")) return std::string(TITLE_ENGLISH);

    std::string language = *locale;
    if (const auto list = base::env_text("LANGUAGE")) {
        std::string_view rest = base::trim_white_space(*list);
        for (;;) {
            const size_t colon = rest.find(':');
            const std::string_view piece = base::trim_white_space(rest.substr(0, colon));
            if (!piece.empty()) {
                language = std::string(piece);
                break;
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return std::string(is_persian_locale(language) ? TITLE_PERSIAN : TITLE_ENGLISH);
}

std::string boot_language() {
    for (const char* name : LOCALE_VARIABLES) {
        const auto value = base::env_text(name);
        if (!value) continue;
        std::string prefix = lower_case_full(std::string_view(*value).substr(0, value->find_first_of("_.-@")));
        if (prefix.size() == 2) return prefix;
    }
    return {};
}

}  // namespace kelto
