// The rule for addresses that come from outside: https on the host of the built-in start address.
#pragma once
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "weburl/url.hpp"

namespace kelto {

// START_ADDRESS parsed; none only if the built-in value were broken.
std::optional<weburl::Url> parse_start_address();

// The scheme is "https" and the serialised host equals start's; nothing else is compared.
bool is_https_on_host_of(const weburl::Url& candidate, const weburl::Url& start);

// Parses candidate as an absolute address and applies the rule against START_ADDRESS.
bool same_host_https(std::string_view candidate);

// What a command answers when START_ADDRESS does not parse, the address does not parse, or the
// rule refuses it.
struct AddressRefusals {
    std::string_view no_panel, bad_address, foreign_host;
};
struct PanelAddress {
    weburl::Url url;    // the accepted address, parsed
    weburl::Url start;  // START_ADDRESS, parsed
};
base::Result<PanelAddress> accept_panel_address(std::string_view candidate, const AddressRefusals& refusals);

}  // namespace kelto
