// The URL parser and serialiser: whatever parses serialises to an href that parses again to
// the same href, alone and against bases of every kind; percent-encoding decodes back.
#include <array>
#include <optional>
#include <string>

#include "fuzz_support.hpp"
#include "weburl/percent.hpp"
#include "weburl/url.hpp"

namespace {

// Parsed on the first call and shared by later runs. The list covers credentials with a port, file
// addresses with and without a host, a custom scheme, an opaque path, an IPv6 host and a path with
// dot segments.
const std::array<weburl::Url, 7>& bases() {
    static const auto parsed = [] {
        std::array<weburl::Url, 7> out;
        const std::array<const char*, 7> texts = {
            "https://user:pw@app.kelto.tv:8443/app/lumo/x?standalone=1#top",
            "file:///C:/dir/file.txt",
            "file://host/share/a",
            "sc://h/a/b?q",
            "sc:opaque path?q#f",
            "http://[::1]:81/",
            "ws://127.0.0.1/a/../b",
        };
        for (size_t i = 0; i < texts.size(); ++i) {
            auto url = weburl::url_parse(texts[i]);
            if (!url) fuzz::fail(texts[i], __FILE__, __LINE__);
            out[i] = std::move(*url);
        }
        return out;
    }();
    return parsed;
}

// Compares the reparsed href and origin, then rebuilds the href from the getters, so a component
// that is lost or misplaced shows up even if both parses agree.
void check_round_trip(const weburl::Url& url) {
    const std::string href = url.href();
    const auto again = weburl::url_parse(href);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->href() == href);
    FUZZ_CHECK(again->origin() == url.origin());
    // The getters put together give the href back.
    std::string joined = url.protocol();
    if (url.has_host()) {
        joined += "//";
        // The "@" appears when either part is set, but the colon only with a password: a lone user
        // gives "user@", a lone password ":pw@".
        if (!url.username().empty() || !url.password().empty())
            joined += url.username() + (url.password().empty() ? "" : ":" + url.password()) + "@";
        joined += url.host();
    } else if (!url.has_opaque_path() && url.pathname().starts_with("//")) {
        // Without this prefix a hostless path such as "//x" would read back as the host x.
        joined += "/.";
    }
    joined += url.pathname();
    // Tests presence, not emptiness: an empty query still contributes its "?", and the fragment
    // below does the same with "#".
    if (url.query()) joined += "?" + std::string(*url.query());
    if (url.fragment()) joined += "#" + std::string(*url.fragment());
    FUZZ_CHECK(joined == href);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    if (const auto url = weburl::url_parse(text)) check_round_trip(*url);
    for (const auto& base : bases())
        if (const auto url = weburl::url_parse(text, &base)) check_round_trip(*url);

    for (const auto* set : {&weburl::component_set, &weburl::form_urlencoded_set}) {
        const std::string encoded = weburl::percent_encode(text, *set);
        // A percent sign is let through because the escapes themselves contain it; any other byte
        // of the set must have been escaped.
        for (char c : encoded) FUZZ_CHECK(c == '%' || !set->contains(c));
        FUZZ_CHECK(weburl::percent_decode(encoded) == text);
    }
    return 0;
}
