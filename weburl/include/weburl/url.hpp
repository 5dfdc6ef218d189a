// URL parsing and serialisation by the WHATWG URL Standard.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace weburl {

// A parsed URL. Components are kept in their serialised form.
class Url {
public:
    // href and the component getters of the URL Standard's API.
    std::string href() const;
    std::string protocol() const;   // scheme + ":"
    std::string_view scheme() const { return scheme_; }
    std::string username() const { return username_; }
    std::string password() const { return password_; }
    std::string host() const;       // host[:port], "" when none
    std::string hostname() const;   // serialised host, "" when none
    std::string port() const;       // "" when none or default
    std::string pathname() const;
    std::string search() const;     // "?" + query, "" when empty or none
    std::string hash() const;       // "#" + fragment, "" when empty or none
    std::string origin() const;     // "null" for opaque origins

    // The serialised host (domain lower-cased in ASCII form, IPv6 in brackets); none when the URL has no host.
    std::optional<std::string> host_text() const;
    std::optional<uint16_t> port_number() const;   // explicit non-default port
    std::optional<uint16_t> port_or_default() const;
    bool is_special() const;
    bool has_opaque_path() const { return opaque_path_; }
    std::optional<std::string_view> query() const;     // without "?"
    std::optional<std::string_view> fragment() const;  // without "#"

    // Internal representation; filled by the parser.
    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;
    std::optional<uint16_t> port_;
    bool opaque_path_ = false;
    std::string path_;              // serialised path ("/a/b", or the opaque path)
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// Parse input, optionally against a base URL. Empty optional on failure.
std::optional<Url> url_parse(std::string_view input, const Url* base = nullptr);
std::optional<Url> url_parse(std::string_view input, std::string_view base);

// The special schemes: ftp, file, http, https, ws, wss.
bool is_special_scheme(std::string_view scheme);
// 21, 80, 443 for the special schemes that have one; none for file and the others.
std::optional<uint16_t> default_port(std::string_view scheme);

// The serialised host of a parsed URL, none when it has none.
inline std::optional<std::string> url_host(const Url& url) { return url.host_text(); }

}  // namespace weburl
