/*
 * Builds the session hand-off URL and reduces an address to its path, query and fragment. Each
 * value put into the hand-off URL is percent-encoded, so a "&" inside next cannot start another
 * parameter.
 */
#include "shared_signin/url.hpp"

#include "base/utf8.hpp"
#include "shared_signin/settings.hpp"

namespace shared_signin {

std::string percent_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The unsigned type keeps the HEX index in 0 to 15 for bytes above 0x7F: 0xE9 becomes %E9.
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0xf]);
        }
    }
    return out;
}

std::string url_path(std::string_view address) {
    std::string_view rest = base::trim_white_space(address);
    if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
        rest.remove_prefix(scheme_end + 3);
    }
    std::string path;
    const auto start = rest.find_first_of("/?#");
    if (start == std::string_view::npos) {
        path = "/";
    } else if (rest[start] == '/') {
        path = rest.substr(start);
    } else {
        path = "/";
        path += rest.substr(start);
    }
    // Leading slashes shrink to one, "//a" to "/a" and "///" to "/", since a path starting with
    // two would read as a host.
    const auto slashes = path.find_first_not_of('/');
    if (slashes == std::string::npos) {
        path.erase(0, path.size() - 1);
    } else if (slashes > 1) {
        path.erase(0, slashes - 1);
    }
    return path;
}

std::string session_handoff_url(std::string_view ticket, std::string_view next) {
    std::string url(settings::SERVICE_ORIGIN);
    url += "/api/sso/session?ticket=";
    url += percent_encode(ticket);
    url += "&next=";
    url += percent_encode(next);
    return url;
}

}  // namespace shared_signin
