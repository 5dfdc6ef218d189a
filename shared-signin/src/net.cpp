// The four sign-in server calls.
#include <nlohmann/json.hpp>

#include "shared_signin/net.hpp"

namespace shared_signin {
namespace {

using nlohmann::json;

// Sorts a reply by status before looking at its body: 401 and 403 give Refused, anything else
// outside 200 to 299, such as 302 or 500, gives Offline. Only a success status can end in
// BadReply.
std::expected<json, NetError> read_json_reply(const HttpReply& reply) {
    if (reply.status == 401 || reply.status == 403) return std::unexpected(NetError::Refused);
    if (reply.status < 200 || reply.status > 299) return std::unexpected(NetError::Offline);
    if (!reply.body_complete) return std::unexpected(NetError::BadReply);
    json value = json::parse(reply.body, nullptr, false);
    // The parse is told not to throw, so malformed JSON shows up as a discarded value. The
    // deadline is tested after parsing, so the time spent parsing counts against it too.
    if (value.is_discarded() || std::chrono::steady_clock::now() > reply.body_deadline) {
        return std::unexpected(NetError::BadReply);
    }
    return value;
}

// Bodies are compact, members in byte order (the object type is an ordered map of names).
std::expected<HttpReply, NetError> send(HttpClient& client, std::string_view path, const json& body,
                                        std::optional<std::string_view> bearer, bool read_body) {
    std::string text;
    try {
        // dump() throws on invalid UTF-8, so such a body fails before the client is called.
        text = body.dump();
    } catch (const json::exception&) {
        return std::unexpected(NetError::Offline);  // a text that is not UTF-8 cannot be sent
    }
    auto reply = client.post_json(path, text, bearer, read_body);
    if (!reply) return std::unexpected(NetError::Offline);
    return std::move(*reply);
}

std::expected<json, NetError> call(HttpClient& client, std::string_view path, const json& body,
                                   std::optional<std::string_view> bearer = std::nullopt) {
    auto reply = send(client, path, body, bearer, true);
    if (!reply) return std::unexpected(reply.error());
    return read_json_reply(*reply);
}

// The top-level member name as a string, none when the value is no object or lacks it.
const std::string* string_member(const json& value, const char* name) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(name);
    if (it == value.end() || !it->is_string()) return nullptr;
    // The pointer leads into value and lasts only as long as that json does; callers copy the
    // string before their reply goes out of scope.
    return it->get_ptr<const std::string*>();
}

}  // namespace

std::expected<std::string, NetError> mint_ticket(HttpClient& client, std::string_view access_token) {
    // The double braces matter: a pair inside a list becomes an object member, while single braces
    // would make an array of two strings.
    auto reply = call(client, "/api/sso/ticket", json{{"panel", "zorv-desktop"}}, access_token);
    if (!reply) return std::unexpected(reply.error());
    const std::string* ticket = string_member(*reply, "ticket");
    // A ticket of exactly 16 bytes passes; 15 is a BadReply.
    if (ticket == nullptr || ticket->size() < 16) return std::unexpected(NetError::BadReply);
    return *ticket;
}

std::expected<ClientSession, NetError> exchange_ticket(HttpClient& client, std::string_view ticket) {
    auto reply = call(client, "/api/sso/client-session", json{{"ticket", ticket}});
    if (!reply) return std::unexpected(reply.error());
    // A reply that is no object takes the end iterator here, so id stays null and the check below
    // turns it into BadReply.
    const auto user = reply->is_object() ? reply->find("user") : reply->end();
    const std::string* id = user != reply->end() ? string_member(*user, "id") : nullptr;
    const std::string* token = string_member(*reply, "token");
    const std::string* refresh = string_member(*reply, "refreshToken");
    if (id == nullptr || id->empty() || token == nullptr || refresh == nullptr)
        return std::unexpected(NetError::BadReply);
    return ClientSession{*id, *token, *refresh};
}

std::expected<RefreshReply, NetError> refresh_access(HttpClient& client, std::string_view refresh_token) {
    auto reply = call(client, "/api/auth/refresh", json{{"refreshToken", refresh_token}});
    if (!reply) return std::unexpected(reply.error());
    const std::string* token = string_member(*reply, "token");
    const std::string* refresh = string_member(*reply, "refreshToken");
    // Both tokens are required, so a success always carries a refresh token along with the access
    // token.
    if (token == nullptr || refresh == nullptr) return std::unexpected(NetError::BadReply);
    return RefreshReply{*token, *refresh};
}

// Reports nothing back: a failed send and a refusing status look the same to the caller, and the
// reply body is not asked for. forget_shared_signin goes on to its delete either way.
void logout_everywhere(HttpClient& client, std::string_view refresh_token) {
    (void)send(client, "/api/auth/logout", json{{"everywhere", true}, {"refreshToken", refresh_token}}, std::nullopt,
               false);
}

}  // namespace shared_signin
