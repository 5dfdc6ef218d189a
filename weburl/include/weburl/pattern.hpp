// The subset of the URL Pattern standard that access tables need: components made of
// literal text and "*" wildcards.
#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "weburl/url.hpp"

namespace weburl {

class UrlPattern {
public:
    // Compiles a constructor string such as "https://*.example.com". Omitted components take
    // the standard's defaults. Named and regular-expression groups are refused with an error.
    static std::expected<UrlPattern, std::string> compile(std::string_view constructor_string);

    bool matches(const Url& url) const;
    bool matches(std::string_view url_text) const;   // false when it does not parse

    // Component patterns after compilation (literal text and "*").
    std::string protocol, username, password, hostname, port, pathname, search, hash;
};

}  // namespace weburl
