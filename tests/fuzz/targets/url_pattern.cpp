// URL Pattern: compile a constructor string (first line) and match addresses (the rest) with it.
// The access tables' own patterns are matched against the input too.
#include <array>
#include <string>

#include "fuzz_support.hpp"
#include "kelto/build_settings.hpp"
#include "weburl/pattern.hpp"

namespace {

const std::array<weburl::UrlPattern, 3>& table_patterns() {
    static const auto compiled = [] {
        std::array<weburl::UrlPattern, 3> out;
        const std::array<std::string_view, 3> texts = {kelto::settings::SERVICE_ORIGIN,
                                                       kelto::settings::SECOND_SERVICE_ORIGIN,
                                                       kelto::settings::SERVICE_SUBDOMAIN_PATTERN};
        for (size_t i = 0; i < texts.size(); ++i) {
            auto pattern = weburl::UrlPattern::compile(texts[i]);
            if (!pattern) fuzz::fail(pattern.error().c_str(), __FILE__, __LINE__);
            out[i] = std::move(*pattern);
        }
        return out;
    }();
    return compiled;
}

// A component without wildcards or escapes matches only its own text.
void check_literal(const std::string& component, const std::string& value) {
    if (component.find_first_of("*\\") == std::string::npos) FUZZ_CHECK(component == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest = fuzz::text_of(data, size);
    const std::string_view pattern_text = fuzz::next_line(rest);
    const std::string_view address = rest;
    const auto parsed = weburl::url_parse(address);

    if (auto pattern = weburl::UrlPattern::compile(pattern_text)) {
        const bool by_text = pattern->matches(address);
        FUZZ_CHECK(by_text == (parsed && pattern->matches(*parsed)));
        if (by_text) {
            check_literal(pattern->protocol(), std::string(parsed->scheme()));
            check_literal(pattern->hostname(), parsed->hostname());
            check_literal(pattern->port(), parsed->port());
            check_literal(pattern->pathname(), parsed->pathname());
        }
        // Compiling is a function of the text.
        auto again = weburl::UrlPattern::compile(pattern_text);
        FUZZ_CHECK(again && again->protocol() == pattern->protocol() && again->hostname() == pattern->hostname() &&
                   again->port() == pattern->port() && again->pathname() == pattern->pathname());
    }
    if (parsed) {
        for (const auto& pattern : table_patterns()) {
            const bool admitted = pattern.matches(*parsed);
            // The table's patterns admit https pages only, on the service's domain.
            if (admitted) {
                FUZZ_CHECK(parsed->scheme() == "https");
                const std::string host = parsed->hostname();
                const std::string domain = "." + std::string(kelto::settings::SERVICE_DOMAIN);
                FUZZ_CHECK(host.ends_with(domain));
            }
        }
    }
    return 0;
}
