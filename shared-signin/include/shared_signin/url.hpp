// The browser hand-off address and its two text routines.
#pragma once
#include <string>
#include <string_view>

namespace shared_signin {

// SERVICE_ORIGIN + "/api/sso/session?ticket=" + percent_encode(ticket) + "&next=" + percent_encode(next).
std::string session_handoff_url(std::string_view ticket, std::string_view next);

// Copies A-Z a-z 0-9 - . _ ~ and writes every other byte as %XX (uppercase hex).
std::string percent_encode(std::string_view text);

// The path, query and fragment of an address, taken textually: after the first "://", from the
// first "/", "?" or "#" ("/" prepended before "?" or "#", "/" when none), leading "//" collapsed.
std::string url_path(std::string_view address);

}  // namespace shared_signin
