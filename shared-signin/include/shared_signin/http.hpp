// The HTTPS client of the sign-in server calls (libcurl with OpenSSL, certificates verified,
// redirects not followed). Each caller builds its own client for one action. A transfer runs on
// the calling thread, which blocks until the reply is in or a deadline passes.
#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include "base/result.hpp"

namespace shared_signin {

struct HttpOptions {
    std::string origin;                                        // every call's address is origin + path
    std::optional<std::chrono::milliseconds> connect_timeout;  // none: the library's default
    std::chrono::milliseconds head_timeout;                    // from the start to the end of the reply's head
    std::chrono::milliseconds body_timeout;                    // a fresh deadline for reading a 2xx body
    std::string user_agent;                                    // empty: none sent

    // SERVICE_ORIGIN, connect 4 s, head 8 s, body 8 s, "KeltoDesktop-Signin/0.1.0".
    static HttpOptions signin();
    // SERVICE_ORIGIN, 30 s for head and body, nothing else set.
    static HttpOptions fallback();
};

// Bodies beyond this size are not kept: such a reply counts as unread (BadReply).
inline constexpr std::size_t MAX_REPLY_BODY = 4u << 20;

struct HttpReply {
    long status = 0;
    std::string body;  // read only for 2xx replies
    bool body_complete = false;
    std::chrono::steady_clock::time_point body_deadline;
};

class HttpClient {
public:
    // Fails with a text when the transfer handles cannot be made.
    static base::Result<HttpClient> build(HttpOptions options);

    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    const HttpOptions& options() const;

    // POSTs body as application/json to origin + path, with "Authorization: Bearer {bearer}" when
    // given. A header value (or the user agent) holding a byte below 0x20 other than tab, or 0x7f,
    // is refused before anything is sent. Fails with a text (never holding a header) when no reply
    // head arrived in time. The body is read only for a 2xx reply and when read_body is true.
    base::Result<HttpReply> post_json(std::string_view path, std::string_view body,
                                      std::optional<std::string_view> bearer = std::nullopt, bool read_body = true);

private:
    struct Impl;
    explicit HttpClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The client of every sign-in action: HttpOptions::signin(), else HttpOptions::fallback(); the
// process aborts when neither can be built.
HttpClient signin_http_client();

}  // namespace shared_signin
