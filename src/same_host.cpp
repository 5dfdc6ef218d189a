#include "same_host.hpp"

#include "kelto/build_settings.hpp"

namespace kelto {

std::optional<weburl::Url> parse_start_address() { return weburl::url_parse(settings::START_ADDRESS); }

bool is_https_on_host_of(const weburl::Url& candidate, const weburl::Url& start) {
    if (candidate.scheme() != "https") return false;
    return candidate.has_host() && start.has_host() && candidate.hostname() == start.hostname();
}

bool same_host_https(std::string_view candidate) {
    const auto start = parse_start_address();
    if (!start) return false;
    const auto url = weburl::url_parse(candidate);
    return url && is_https_on_host_of(*url, *start);
}

base::Result<PanelAddress> accept_panel_address(std::string_view candidate, const AddressRefusals& refusals) {
    auto start = parse_start_address();
    if (!start) return base::fail(std::string(refusals.no_panel));
    auto url = weburl::url_parse(candidate);
    if (!url) return base::fail(std::string(refusals.bad_address));
    if (!is_https_on_host_of(*url, *start)) return base::fail(std::string(refusals.foreign_host));
    return PanelAddress{std::move(*url), std::move(*start)};
}

}  // namespace kelto
