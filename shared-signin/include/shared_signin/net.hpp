// The sign-in server calls, over the HTTPS client of http.hpp.
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shared_signin/http.hpp"

namespace shared_signin {

enum class NetError : uint8_t {
    Refused = 0,   // 401 or 403
    Offline = 1,   // not sent (connection, TLS, time-out, rejected header value) or another non-2xx status
    BadReply = 2,  // a 2xx reply unread in time, not JSON, or missing a required field
};

struct ClientSession {
    std::string user_id;        // "user"."id"
    std::string token;          // "token"
    std::string refresh_token;  // "refreshToken"
};

struct RefreshReply {
    std::string token;          // "token"
    std::string refresh_token;  // "refreshToken"
};

// "/api/sso/ticket", Bearer access token, {"panel":"zorv-desktop"}: the ticket (at least 16 bytes).
std::expected<std::string, NetError> mint_ticket(HttpClient& client, std::string_view access_token);

// "/api/sso/client-session", {"ticket":…}.
std::expected<ClientSession, NetError> exchange_ticket(HttpClient& client, std::string_view ticket);

// "/api/auth/refresh", {"refreshToken":…}.
std::expected<RefreshReply, NetError> refresh_access(HttpClient& client, std::string_view refresh_token);

// "/api/auth/logout", {"everywhere":true,"refreshToken":…}; the outcome is not looked at.
void logout_everywhere(HttpClient& client, std::string_view refresh_token);

}  // namespace shared_signin
