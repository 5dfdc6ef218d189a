// A blocking HTTPS client over libcurl's multi interface: the loop checks the head and body
// deadlines itself, so they hold to the poll interval rather than to curl's progress cadence.
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/fatal.hpp"
#include "shared_signin/http.hpp"
#include "shared_signin/settings.hpp"

namespace shared_signin {
namespace {

using Clock = std::chrono::steady_clock;

struct EasyFree {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiFree {
    void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistFree>;

// curl puts control characters of a header value on the wire as they are ("\r\n" even starts a
// new header), so such values are refused here.
bool safe_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t') || c == 0x7f;
    });
}

bool append_header(SlistPtr& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)list.release();
    list.reset(grown);
    return true;
}

// What the callbacks learn during one transfer. Callbacks never throw.
struct Transfer {
    CURL* easy = nullptr;
    std::chrono::milliseconds body_timeout{};
    long status = 0;
    bool head_done = false;
    bool want_body = true;
    bool stopped_after_head = false;  // a non-2xx head, or no body wanted
    bool too_big = false;
    Clock::time_point body_deadline{};
    std::string body;

    static size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
        auto* t = static_cast<Transfer*>(user);
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            t->head_done = false;
            t->status = 0;
        } else if (line == "\r\n" || line == "\n") {
            long code = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
            if (code >= 200) {  // an interim 1xx head is followed by the real one
                t->status = code;
                t->head_done = true;
                t->body_deadline = Clock::now() + t->body_timeout;
                if (code > 299 || !t->want_body) {
                    t->stopped_after_head = true;
                    return 0;
                }
            }
        }
        return size * count;
    }

    static size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
        auto* t = static_cast<Transfer*>(user);
        const size_t n = size * count;
        if (t->body.size() + n > MAX_REPLY_BODY) {
            t->too_big = true;
            return 0;
        }
        try {
            t->body.append(data, n);
        } catch (...) {
            t->too_big = true;
            return 0;
        }
        return n;
    }
};

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpOptions HttpOptions::signin() {
    return {std::string(settings::SERVICE_ORIGIN), std::chrono::seconds(4), std::chrono::seconds(8),
            std::chrono::seconds(8), "KeltoDesktop-Signin/0.1.0"};
}

HttpOptions HttpOptions::fallback() {
    return {std::string(settings::SERVICE_ORIGIN), std::nullopt, std::chrono::seconds(30), std::chrono::seconds(30),
            ""};
}

struct HttpClient::Impl {
    HttpOptions options;
    std::unique_ptr<CURLM, MultiFree> multi;
    std::unique_ptr<CURL, EasyFree> easy;
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

const HttpOptions& HttpClient::options() const { return impl_->options; }

base::Result<HttpClient> HttpClient::build(HttpOptions options) {
    init_curl_once();
    if (!safe_header_value(options.user_agent)) return std::unexpected(std::string("user agent rejected"));
    auto impl = std::make_unique<Impl>();
    impl->options = std::move(options);
    impl->multi.reset(curl_multi_init());
    impl->easy.reset(curl_easy_init());
    if (!impl->multi || !impl->easy) return std::unexpected(std::string("cannot make a transfer handle"));
    return HttpClient(std::move(impl));
}

base::Result<HttpReply> HttpClient::post_json(std::string_view path, std::string_view body,
                                              std::optional<std::string_view> bearer, bool read_body) {
    const HttpOptions& o = impl_->options;
    if (bearer && !safe_header_value(*bearer)) return std::unexpected(std::string("header value rejected"));

    SlistPtr headers;
    bool built = append_header(headers, "Content-Type: application/json") && append_header(headers, "Expect:");
    if (bearer) built = built && append_header(headers, "Authorization: Bearer " + std::string(*bearer));
    if (!built) return std::unexpected(std::string("out of memory"));

    CURL* easy = impl_->easy.get();
    curl_easy_reset(easy);
    Transfer t;
    t.easy = easy;
    t.body_timeout = o.body_timeout;
    t.want_body = read_body;
    char errbuf[CURL_ERROR_SIZE] = {};
    const std::string url = o.origin + std::string(path);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    if (!o.user_agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, o.user_agent.c_str());
    if (o.connect_timeout)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connect_timeout->count()));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A proxy's CONNECT reply is not the server's head.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);

    CURLM* multi = impl_->multi.get();
    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
        return std::unexpected(std::string("cannot start the transfer"));
    // Detach on every way out, so that the handle can carry the next request.
    struct Detach {
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach_guard{multi, easy};

    const auto head_deadline = Clock::now() + o.head_timeout;
    CURLcode result = CURLE_OK;
    bool finished = false;
    bool timed_out = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) return std::unexpected(std::string("transfer failed"));
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                result = msg->data.result;
                finished = true;
            }
        }
        if (finished) break;
        const auto now = Clock::now();
        const auto deadline = t.head_done ? t.body_deadline : head_deadline;
        if (now >= deadline) {
            timed_out = true;
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        curl_multi_poll(multi, nullptr, 0,
                        static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 1000)), nullptr);
    }

    if (!t.head_done) {
        if (timed_out) return std::unexpected(std::string("no reply in time"));
        return std::unexpected(std::string(errbuf[0] != '\0' ? errbuf : curl_easy_strerror(result)));
    }
    HttpReply reply;
    reply.status = t.status;
    reply.body_deadline = t.body_deadline;
    if (t.stopped_after_head) return reply;
    reply.body_complete = finished && result == CURLE_OK && !t.too_big;
    if (reply.body_complete) reply.body = std::move(t.body);
    return reply;
}

HttpClient signin_http_client() {
    if (auto client = HttpClient::build(HttpOptions::signin())) return std::move(*client);
    if (auto client = HttpClient::build(HttpOptions::fallback())) return std::move(*client);
    base::fatal("shared sign-in: no HTTP client can be built");
}

}  // namespace shared_signin
