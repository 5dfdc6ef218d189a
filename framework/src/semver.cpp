/*
 * Parses semantic version text strictly: any deviation gives no value instead of a partial one.
 * SemVer::parse cuts suffixes off from the right, build metadata first because it may itself
 * contain '-'. So "1.2.3-rc.1+b-7" yields build "b-7", then pre-release "rc" and "1", then the
 * numbers 1, 2 and 3.
 */
#include <charconv>

#include "framework/context.hpp"

namespace fw {

namespace {

bool is_digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

std::optional<uint64_t> number(std::string_view s) {
    // "0" is accepted, "01" and the empty string are not.
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A number above the 64-bit range sets ec, so it is refused, not wrapped.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Dot-separated identifiers of [0-9A-Za-z-]; numeric ones in a pre-release take no leading zero.
std::optional<std::vector<std::string>> identifiers(std::string_view s, bool pre_release) {
    std::vector<std::string> out;
    while (true) {
        auto dot = s.find('.');
        std::string_view id = s.substr(0, dot);
        // The empty check refuses "1.0.0-", "a..b" and a trailing dot.
        if (id.empty() || id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                              std::string_view::npos)
            return std::nullopt;
        if (pre_release && is_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
        out.emplace_back(id);
        if (dot == std::string_view::npos) return out;
        s.remove_prefix(dot + 1);
    }
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
    SemVer v;
    std::string_view rest = text;
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        auto build = identifiers(rest.substr(plus + 1), false);
        if (!build) return std::nullopt;
        v.build_metadata = std::move(*build);
        rest = rest.substr(0, plus);
    }
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        auto pre = identifiers(rest.substr(dash + 1), true);
        if (!pre) return std::nullopt;
        v.pre_release = std::move(*pre);
        rest = rest.substr(0, dash);
    }
    uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (size_t i = 0; i < 3; ++i) {
        auto dot = rest.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        auto n = number(rest.substr(0, dot));
        if (!n) return std::nullopt;
        *parts[i] = *n;
        rest = i < 2 ? rest.substr(dot + 1) : std::string_view{};
    }
    return v;
}

}  // namespace fw
