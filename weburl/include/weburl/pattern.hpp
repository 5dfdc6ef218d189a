// The subset of the URL Pattern standard that access tables need: components made of
// literal text and "*" wildcards.
#pragma once
#include <string>
#include <string_view>
#include "base/result.hpp"

#include "weburl/url.hpp"

namespace weburl {

class UrlPattern {
public:
    // Compiles a constructor string such as "https://*.example.com". Omitted components take
    // the standard's defaults. Named and regular-expression groups are refused with an error.
    static base::Result<UrlPattern> compile(std::string_view constructor_string);
    // The same for a pattern that stands for origins: a path ("/" included), query or fragment
    // it leaves empty matches any.
    static base::Result<UrlPattern> compile_origin(std::string_view constructor_string);

    bool matches(const Url& url) const;
    bool matches(std::string_view url_text) const;  // false when it does not parse

    // Component patterns after compilation (literal text and "*").
    const std::string& protocol() const { return protocol_; }
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    const std::string& hostname() const { return hostname_; }
    const std::string& port() const { return port_; }
    const std::string& pathname() const { return pathname_; }
    const std::string& search() const { return search_; }
    const std::string& hash() const { return hash_; }

private:
    std::string protocol_, username_, password_, hostname_, port_, pathname_, search_, hash_;
};

}  // namespace weburl
