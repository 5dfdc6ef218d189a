// The server calls against the scripted HTTPS service in the private test network.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include "kelto/build_settings.hpp"
#include "service.hpp"
#include "shared_signin/net.hpp"

using namespace shared_signin;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

// Sixteen characters is the shortest ticket these tests see accepted: the same text cut to fifteen
// is a BadReply in StatusesAndTicketReplies.
const std::string T16 = "0123456789abcdef";

// Starts from the sign-in settings and shortens only the three timeouts, so the origin and user
// agent stay the ones the real sign-in client sends.
HttpOptions quick_options() {
    HttpOptions o = HttpOptions::signin();
    // Short enough to keep the deadline cases quick, long enough that a loaded machine's slow
    // handshake or reply is not taken for a missing one.
    o.connect_timeout = 2s;
    o.head_timeout = 2s;
    o.body_timeout = 2s;
    return o;
}

// Turns a failed build into an exception, which gtest reports as a failure of the running test, so
// callers can use the client without checking it.
HttpClient quick_client(std::string origin = std::string(kelto::settings::SERVICE_ORIGIN)) {
    HttpOptions o = quick_options();
    o.origin = std::move(origin);
    auto client = HttpClient::build(o);
    if (!client) throw std::runtime_error(client.error());
    return std::move(*client);
}

// Scripts and recorded requests live in the service process and outlast a test. The reset before
// each test is what lets the cases count requests and expect their own replies.
class Net : public testing::Test {
protected:
    void SetUp() override { signin_test::service_reset(); }

    // The extra keys are merged last, so they add to the three basic ones or replace them. They
    // must form a JSON object, because update() throws on a null argument.
    static void reply(const std::string& path, int status, const std::string& body, json extra = json::object()) {
        json script = {{"path", path}, {"status", status}, {"body", body}};
        script.update(extra);
        signin_test::service_script(script);
    }
};

}  // namespace

TEST_F(Net, DefaultClientSettings) {
    const HttpClient client = signin_http_client();
    const HttpOptions& o = client.options();
    EXPECT_EQ(o.origin, kelto::settings::SERVICE_ORIGIN);
    EXPECT_EQ(o.connect_timeout, std::chrono::milliseconds(4s));
    EXPECT_EQ(o.head_timeout, 8s);
    EXPECT_EQ(o.body_timeout, 8s);
    EXPECT_EQ(o.user_agent, "KeltoDesktop-Signin/0.1.0");
    const HttpOptions fallback = HttpOptions::fallback();
    EXPECT_EQ(fallback.connect_timeout, std::nullopt);
    EXPECT_EQ(fallback.head_timeout, 30s);
    EXPECT_EQ(fallback.user_agent, "");
}

TEST_F(Net, StatusesAndTicketReplies) {
    // The status is judged before the body: a 500 carrying a good ticket is still Offline, and 401
    // or 403 is Refused whatever the text. Only a success status gets its body read, and there a
    // missing, misspelt, numeric or too short ticket is a BadReply.
    const struct {
        int status;
        std::string body;
        json extra;
        std::expected<std::string, NetError> result;
    } cases[] = {
        {401, "not json", {}, std::unexpected(NetError::Refused)},
        {403, "<html>", {}, std::unexpected(NetError::Refused)},
        {404, "{}", {}, std::unexpected(NetError::Offline)},
        {500, R"({"ticket":"0123456789abcdef"})", {}, std::unexpected(NetError::Offline)},
        {302,
         "",
         {{"headers", {{"Location", "https://app.kelto.tv/api/sso/ticket2"}}}},
         std::unexpected(NetError::Offline)},
        {200, "", {}, std::unexpected(NetError::BadReply)},
        {204, "", {}, std::unexpected(NetError::BadReply)},
        {200, "[]", {}, std::unexpected(NetError::BadReply)},
        {200, "ticket", {}, std::unexpected(NetError::BadReply)},
        {200, R"({"ticket":"0123456789abcde"})", {}, std::unexpected(NetError::BadReply)},
        {200, R"({"ticket":1234567890123456})", {}, std::unexpected(NetError::BadReply)},
        {200, R"({"Ticket":"0123456789abcdef"})", {}, std::unexpected(NetError::BadReply)},
        {200, R"({"ticket":"0123456789abcdef"})", {}, T16},
        {201, R"( {"ticket":"0123456789abcdef","x":[1]} )", {}, T16},
    };
    // All scripts are queued on one path before the first call. With "times" at 1 each is used up
    // by one request, so the calls below must run through the table in the same order for row n to
    // get reply n.
    for (const auto& c : cases) {
        // A row written with {} holds a JSON null, which has to become an empty object before
        // reply() can merge it.
        json extra = c.extra.is_null() ? json::object() : c.extra;
        extra["times"] = 1;
        reply("/api/sso/ticket", c.status, c.body, extra);
    }
    auto client = quick_client();
    for (const auto& c : cases) EXPECT_EQ(mint_ticket(client, "access"), c.result) << c.status << " " << c.body;
    // One request for each row, 14 in all. Following the 302 would add a request for
    // /api/sso/ticket2 and make it 15.
    EXPECT_EQ(signin_test::service_requests().size(), std::size(cases)) << "redirects are not followed";
}

// The user id must be a non-empty string nested under "user", while the two tokens must be strings
// but may be empty. Unknown members such as "name" are ignored.
TEST_F(Net, ExchangeReplies) {
    const struct {
        std::string body;
        std::optional<ClientSession> session;
    } cases[] = {
        {R"({"user":{"id":"u-1","name":"x"},"token":"acc","refreshToken":"ref"})", ClientSession{"u-1", "acc", "ref"}},
        {R"({"user":{"id":"u"},"token":"","refreshToken":""})", ClientSession{"u", "", ""}},
        {R"({"user":{"id":""},"token":"acc","refreshToken":"ref"})", std::nullopt},
        {R"({"user":{"id":7},"token":"acc","refreshToken":"ref"})", std::nullopt},
        {R"({"user":"u","token":"acc","refreshToken":"ref"})", std::nullopt},
        {R"({"id":"u","token":"acc","refreshToken":"ref"})", std::nullopt},
        {R"({"user":{"id":"u"},"refreshToken":"ref"})", std::nullopt},
        {R"({"user":{"id":"u"},"token":"acc","refreshToken":null})", std::nullopt},
    };
    for (const auto& c : cases) reply("/api/sso/client-session", 200, c.body, {{"times", 1}});
    auto client = quick_client();
    for (const auto& c : cases) {
        const auto session = exchange_ticket(client, "ticket");
        if (c.session) {
            ASSERT_TRUE(session.has_value()) << c.body;
            EXPECT_EQ(session->user_id, c.session->user_id);
            EXPECT_EQ(session->token, c.session->token);
            EXPECT_EQ(session->refresh_token, c.session->refresh_token);
        } else {
            EXPECT_EQ(session, std::unexpected(NetError::BadReply)) << c.body;
        }
    }
}

// Both members must be present as strings, and empty strings pass. Nothing here checks token
// length or characters, and an array holding the same two values is refused.
TEST_F(Net, RefreshReplies) {
    const struct {
        std::string body;
        std::optional<RefreshReply> refreshed;
    } cases[] = {
        {R"({"token":"acc","refreshToken":"ref"})", RefreshReply{"acc", "ref"}},
        {R"({"token":"","refreshToken":""})", RefreshReply{"", ""}},
        {R"({"token":"acc"})", std::nullopt},
        {R"({"refreshToken":"ref"})", std::nullopt},
        {R"({"token":1,"refreshToken":"ref"})", std::nullopt},
        {R"(["acc","ref"])", std::nullopt},
    };
    for (const auto& c : cases) reply("/api/auth/refresh", 200, c.body, {{"times", 1}});
    auto client = quick_client();
    for (const auto& c : cases) {
        const auto refreshed = refresh_access(client, "refresh");
        if (c.refreshed) {
            ASSERT_TRUE(refreshed.has_value()) << c.body;
            EXPECT_EQ(refreshed->token, c.refreshed->token);
            EXPECT_EQ(refreshed->refresh_token, c.refreshed->refresh_token);
        } else {
            EXPECT_EQ(refreshed, std::unexpected(NetError::BadReply)) << c.body;
        }
    }
}

TEST_F(Net, RequestsOnTheWire) {
    reply("/api/sso/ticket", 200, R"({"ticket":"0123456789abcdef"})");
    reply("/api/sso/client-session", 200, R"({"user":{"id":"u"},"token":"a","refreshToken":"r"})");
    reply("/api/auth/refresh", 200, R"({"token":"a","refreshToken":"r"})");
    reply("/api/auth/logout", 200, "{}");
    auto client = quick_client();
    // The token must arrive byte for byte, with no trimming. Its two leading spaces follow the one
    // after "Bearer", which is why three are expected in the header below.
    ASSERT_TRUE(mint_ticket(client, "  tok\ten  ").has_value());
    ASSERT_TRUE(exchange_ticket(client, "t \"1\"").has_value());
    ASSERT_TRUE(refresh_access(client, "r/1+=").has_value());
    logout_everywhere(client, "r/1+=");

    const json requests = signin_test::service_requests();
    ASSERT_EQ(requests.size(), 4u);
    const struct {
        std::string path, body;
    } expected[] = {
        {"/api/sso/ticket", R"({"panel":"zorv-desktop"})"},
        {"/api/sso/client-session", R"({"ticket":"t \"1\""})"},
        {"/api/auth/refresh", R"({"refreshToken":"r/1+="})"},
        {"/api/auth/logout", R"({"everywhere":true,"refreshToken":"r/1+="})"},
    };
    // Requests are matched to the table by position, so the four calls above and the expected rows
    // must keep the same order.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const json& r = requests[i];
        EXPECT_EQ(r["method"], "POST");
        EXPECT_EQ(r["host"], "app.kelto.tv");
        EXPECT_EQ(r["path"], expected[i].path);
        // Bodies are compared as text rather than as parsed JSON, so member order and spacing
        // count: "everywhere" has to come before "refreshToken".
        EXPECT_EQ(r["body"], expected[i].body);
        EXPECT_EQ(r["headers"]["Content-Type"], "application/json");
        EXPECT_EQ(r["headers"]["User-Agent"], "KeltoDesktop-Signin/0.1.0");
        // With an Expect header a client may hold the body back until the server sends an interim
        // answer, which would cost time on these short calls.
        EXPECT_FALSE(r["headers"].contains("Expect"));
        // Only the ticket call proves itself with a bearer header. The others carry their ticket
        // or refresh token in the body.
        if (i == 0) {
            EXPECT_EQ(r["headers"]["Authorization"], "Bearer   tok\ten  ");
        } else {
            EXPECT_FALSE(r["headers"].contains("Authorization"));
        }
    }
}

TEST_F(Net, ControlBytesInHeaderValuesAreNeverSent) {
    // A CR LF inside the value would end the Authorization line and start a header of the token's
    // choosing. The last entry gives its length because a plain literal would stop at the NUL and
    // become "a". A tab is allowed, as RequestsOnTheWire shows.
    for (const std::string& token :
         std::vector<std::string>{"a\r\nX-Evil: 1", "a\nb", "a\x01", "a\x1f", "a\x7f", std::string("a\0b", 3)}) {
        auto client = quick_client();
        EXPECT_EQ(mint_ticket(client, token), std::unexpected(NetError::Offline));
    }
    EXPECT_TRUE(signin_test::service_requests().empty());
    // The user agent is fixed when the client is built, so a bad one fails there and not at the
    // first call.
    HttpOptions bad_agent = quick_options();
    bad_agent.user_agent = "agent\r\nX-Evil: 1";
    EXPECT_FALSE(HttpClient::build(bad_agent).has_value());
}

TEST_F(Net, LogoutDoesNotWaitForTheReplyBody) {
    // The head arrives at once and the body five seconds later. The client's own body timeout is 8
    // s, so waiting for the body would take about 5 s and break the 2 s bound.
    reply("/api/auth/logout", 200, "{}", {{"stall", 5}});
    auto client = signin_http_client();
    const auto start = Clock::now();
    logout_everywhere(client, "r");
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_EQ(signin_test::service_requests("/api/auth/logout").size(), 1u);
}

TEST_F(Net, UnreachableOrUntrustedPeer) {
    // A port that speaks plain TCP, not TLS.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind() takes a free one and getsockname() then writes it into addr
    // for the third origin.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    // Accepts a single connection and answers the client's TLS greeting with plain HTTP text. The
    // text has a valid 200 head, so a client that skipped TLS would see a success.
    std::thread plain([listener] {
        const int conn = ::accept(listener, nullptr, nullptr);
        if (conn < 0) return;
        // The write below leaves out the array's closing NUL, which is not part of the reply.
        const char text[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
        (void)!::write(conn, text, sizeof text - 1);
        ::close(conn);
    });
    const std::string origins[] = {
        "https://app.kelto.tv:1",                                        // refused
        "https://localhost",                                             // certificate not for this name
        "https://app.kelto.tv:" + std::to_string(ntohs(addr.sin_port)),  // no TLS
    };
    for (const auto& origin : origins) {
        auto client = quick_client(origin);
        const auto start = Clock::now();
        EXPECT_EQ(refresh_access(client, "r"), std::unexpected(NetError::Offline)) << origin;
        // The connect timeout is 2 s here, so each failure has to show within that time plus a
        // second of slack.
        EXPECT_LT(Clock::now() - start, 3s);
    }
    // The thread ends after its one connection, which only the third origin makes, so the join has
    // to come after the loop.
    plain.join();
    ::close(listener);
    // For localhost this shows that the certificate name is checked before any request, and the
    // refresh token in it, goes out.
    EXPECT_TRUE(signin_test::service_requests().empty());
}

TEST_F(Net, Deadlines) {
    const struct {
        json timing;
        std::expected<std::string, NetError> result;
        // The lower bound shows that the deadline was really waited for, with 50 ms of slack under
        // 2 s. In the last row, 1.3 s for the head and 1.3 s for the body make 2.6 s, more than
        // one 2 s limit but within two separate ones.
        std::chrono::milliseconds at_least, at_most;
    } cases[] = {
        {{{"delay", 5}}, std::unexpected(NetError::Offline), 1950ms, 3500ms},   // no head in time
        {{{"stall", 5}}, std::unexpected(NetError::BadReply), 1950ms, 3500ms},  // body stalls after the head
        {{{"delay", 1.3}, {"stall", 1.3}}, T16, 2550ms, 4500ms},                // the body deadline is fresh
    };
    for (const auto& c : cases) {
        // These scripts have no "times", so without a reset the previous row's script would still
        // stand for the same path.
        signin_test::service_reset();
        reply("/api/sso/ticket", 200, R"({"ticket":"0123456789abcdef"})", c.timing);
        auto client = quick_client();
        const auto start = Clock::now();
        EXPECT_EQ(mint_ticket(client, "a"), c.result) << c.timing.dump();
        const auto took = Clock::now() - start;
        EXPECT_GE(took, c.at_least) << c.timing.dump();
        EXPECT_LE(took, c.at_most) << c.timing.dump();
    }
}

TEST_F(Net, LargeBodies) {
    const auto file = signin_test::service_root() / "api" / "sso" / "ticket";
    std::filesystem::create_directories(file.parent_path());
    const struct {
        // 3u << 20 is 3,145,728 bytes and must come back whole; 50u << 20 is 52,428,800 and must
        // be refused. The size limit lies somewhere between, and the test does not pin it down.
        std::size_t ticket_size;
        bool answered;
    } cases[] = {{3u << 20, true}, {50u << 20, false}};
    for (const auto& c : cases) {
        {
            // The inner block closes the stream, and so flushes it, before the service is asked
            // for the file.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << R"({"ticket":")" << std::string(c.ticket_size, 't') << R"("})";
        }
        auto client = signin_http_client();
        const auto start = Clock::now();
        const auto ticket = mint_ticket(client, "a");
        // Five seconds is below the client's 8 s body timeout, so the large body must be refused
        // for its size and not for running out of time.
        EXPECT_LT(Clock::now() - start, 5s);
        if (c.answered) {
            ASSERT_TRUE(ticket.has_value());
            EXPECT_EQ(ticket->size(), c.ticket_size);
        } else {
            EXPECT_EQ(ticket, std::unexpected(NetError::BadReply));
        }
    }
    // The file answers ticket requests that have no script, so it must not stay behind for later
    // tests.
    std::filesystem::remove(file);
}
