// The hand-off address's text routines: percent_encode leaves only unreserved bytes and escapes
// that decode back; url_path is a "/"-led tail of the trimmed address; the hand-off address built
// from them parses, on the service's host, with both values intact in its query.
#include <string>

#include "base/utf8.hpp"
#include "fuzz_support.hpp"
#include "kelto/build_settings.hpp"
#include "shared_signin/url.hpp"
#include "weburl/percent.hpp"
#include "weburl/url.hpp"

namespace {

bool unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

void check_encoding(std::string_view text) {
    const std::string encoded = shared_signin::percent_encode(text);
    size_t escapes = 0;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (unreserved(encoded[i])) continue;
        FUZZ_CHECK(encoded[i] == '%' && i + 2 < encoded.size() && upper_hex(encoded[i + 1]) &&
                   upper_hex(encoded[i + 2]));
        i += 2;
        ++escapes;
    }
    FUZZ_CHECK(encoded.size() == text.size() + 2 * escapes);
    FUZZ_CHECK(weburl::percent_decode(encoded) == text);
}

void check_path(std::string_view address, const std::string& path) {
    FUZZ_CHECK(path.starts_with("/") && !path.starts_with("//"));
    const std::string_view trimmed = base::trim_white_space(address);
    FUZZ_CHECK(trimmed.ends_with(path) || trimmed.ends_with(std::string_view(path).substr(1)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view address = fuzz::text_of(data, size);
    check_encoding(address);
    const std::string path = shared_signin::url_path(address);
    check_path(address, path);

    // The ticket is the address's first line, as arbitrary as a server's reply.
    const std::string_view ticket = address.substr(0, address.find('\n'));
    const std::string handoff = shared_signin::session_handoff_url(ticket, path);
    const auto url = weburl::url_parse(handoff);
    FUZZ_CHECK(url.has_value());
    const auto service = weburl::url_parse(kelto::settings::SERVICE_ORIGIN);
    FUZZ_CHECK(service && url->hostname() == service->hostname() && url->scheme() == "https");
    FUZZ_CHECK(url->pathname() == "/api/sso/session" && !url->fragment());
    const std::string query(url->query().value_or(""));
    const std::string expected = "ticket=" + shared_signin::percent_encode(ticket) +
                                 "&next=" + shared_signin::percent_encode(path);
    FUZZ_CHECK(query == expected);
    return 0;
}
