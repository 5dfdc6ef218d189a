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
void serialize_ipv6(const std::array<uint16_t, 8>& address, std::string& out);  // without brackets

struct HostCodePoints {
    bool forbidden_host[256] = {};
    bool forbidden_domain[256] = {};
    constexpr HostCodePoints() {
        for (unsigned char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) forbidden_host[c] = true;
        for (int c = 0; c < 256; ++c) forbidden_domain[c] = forbidden_host[c] || c <= 0x1F || c == '%' || c == 0x7F;
    }
};
inline constexpr HostCodePoints kHostCodePoints;

constexpr bool is_forbidden_host_code_point(char c) {
    return kHostCodePoints.forbidden_host[static_cast<unsigned char>(c)];
}
constexpr bool is_forbidden_domain_code_point(char c) {
    return kHostCodePoints.forbidden_domain[static_cast<unsigned char>(c)];
}

}  // namespace weburl::detail
