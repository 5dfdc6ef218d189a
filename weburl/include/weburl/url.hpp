// URL parsing and serialisation by the WHATWG URL Standard.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace weburl {

// A parsed URL. Components are kept in their serialised form; only the parser fills them.
class Url {
public:
    // href and the component getters of the URL Standard's API ("" where the URL has none).
    std::string href() const;
    std::string protocol() const;  // scheme + ":"
    std::string host() const;      // hostname[:port]
    std::string hostname() const;  // the serialised host: a domain lower-cased in ASCII form, IPv6 in brackets
    std::string port() const;      // explicit non-default port
    std::string search() const;    // "?" + query, "" when empty or none
    std::string hash() const;      // "#" + fragment, "" when empty or none
    std::string origin() const;    // "null" for opaque origins
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    const std::string& pathname() const { return path_; }  // the serialised path, or the opaque path

    // The parts the API's strings cannot tell apart.
    std::string_view scheme() const { return scheme_; }
    bool has_host() const { return host_.has_value(); }  // false also tells an empty host from none
    std::optional<uint16_t> port_number() const { return port_; }
    std::optional<uint16_t> port_or_default() const;
    bool is_special() const;
    bool has_opaque_path() const { return opaque_path_; }
    std::optional<std::string_view> query() const;     // without "?"
    std::optional<std::string_view> fragment() const;  // without "#"

private:
    friend class UrlParser;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;
    std::optional<uint16_t> port_;
    bool opaque_path_ = false;
    std::string path_;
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

}  // namespace weburl
