// Host parsing: domains, IPv4, IPv6 and opaque hosts.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace weburl::detail {

// Parses input (raw host text of a URL) and writes the serialised host to out.
// is_opaque is true for non-special schemes. False on failure.
bool parse_host(std::string_view input, bool is_opaque, std::string& out);

// The standard's "domain to ASCII" with beStrict false. domain is UTF-8 text.
bool domain_to_ascii(std::string_view domain, std::string& out);

std::optional<uint32_t> parse_ipv4(std::string_view input);
std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view input);
void serialize_ipv4(uint32_t address, std::string& out);
void serialize_ipv6(const std::array<uint16_t, 8>& address, std::string& out);   // without brackets

constexpr bool is_forbidden_host_code_point(char c) {
    switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

constexpr bool is_forbidden_domain_code_point(char c) {
    const auto b = static_cast<unsigned char>(c);
    return is_forbidden_host_code_point(c) || b <= 0x1F || c == '%' || b == 0x7F;
}

}  // namespace weburl::detail
