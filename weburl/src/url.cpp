/*
 * Parses text into a Url, optionally against a base, and turns a Url back into text or single
 * components. url_parse cleans the input with preprocess, then hands the view to a UrlParser,
 * whose run loop drives step over a position p until the input ends. A step handles one state,
 * often consuming a whole run of bytes, and may move p back so that the next state reads the same
 * character. Parts are written straight into one Url with percent-encoding already applied, so
 * href joins stored strings without encoding them again. A failing step discards the whole result.
 */
#include "weburl/url.hpp"

#include <cstddef>

#include "base/utf8.hpp"
#include "host.hpp"
#include "text.hpp"
#include "weburl/percent.hpp"

namespace weburl {
namespace {

// Without the cast, bytes from 0x80 up would be negative where char is signed and would be trimmed
// as if they were controls.
constexpr bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
constexpr bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_scheme_char(char c) { return is_alnum(c) || c == '+' || c == '-' || c == '.'; }

// Decodes the bytes as UTF-8 (ill-formed sequences become U+FFFD), strips leading and
// trailing C0 controls and spaces, and removes tabs and newlines. Returns a view of the
// input itself when nothing but trimming is needed, else of scratch.
std::string_view preprocess(std::string_view input, std::string& scratch) {
    std::string_view s = input;
    if (!is_ascii(input) && !base::is_valid_utf8(input)) {
        append_utf8_replacing(scratch, input);
        s = scratch;
    }
    while (!s.empty() && is_c0_or_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_c0_or_space(s.back())) s.remove_suffix(1);
    // Not memchr: an empty view's data may be null.
    const auto has = [s](char c) { return s.find(c) != std::string_view::npos; };
    if (!has('\t') && !has('\n') && !has('\r')) return s;
    // s may be a view of scratch, so the filtered text is built in a separate string and moved in
    // only after the last read of s.
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (!is_tab_or_newline(c)) out.push_back(c);
    scratch = std::move(out);
    return scratch;
}

// Two code points: an ASCII letter, then ":" or "|" (only ":" when normalised).
constexpr bool is_windows_drive_letter(std::string_view s, bool normalized = false) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || (!normalized && s[1] == '|'));
}

// The drive letter must fill its segment: "C|" and "C|/x" match, "C|x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    const char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool is_single_dot(std::string_view s) { return s == "." || iequals_ascii(s, "%2e"); }

// close_segment tests text that is already encoded, and the hex letter may have either case, so
// "%2E." also steps up one level.
bool is_double_dot(std::string_view s) {
    return s == ".." || iequals_ascii(s, ".%2e") || iequals_ascii(s, "%2e.") || iequals_ascii(s, "%2e%2e");
}

// The basic URL parser's states, each the section of the URL Standard (https://url.spec.whatwg.org/)
// whose anchor stands beside it; the parser's case for a state follows that section step by step.
enum class State {
    scheme_start,                      // #scheme-start-state
    scheme,                            // #scheme-state
    no_scheme,                         // #no-scheme-state
    special_relative_or_authority,     // #special-relative-or-authority-state
    path_or_authority,                 // #path-or-authority-state
    relative,                          // #relative-state
    relative_slash,                    // #relative-slash-state
    special_authority_slashes,         // #special-authority-slashes-state
    special_authority_ignore_slashes,  // #special-authority-ignore-slashes-state
    authority,                         // #authority-state
    host,                              // #host-state (with the hostname state)
    port,                              // #port-state
    file,                              // #file-state
    file_slash,                        // #file-slash-state
    file_host,                         // #file-host-state
    path_start,                        // #path-start-state
    path,                              // #path-state
    opaque_path,                       // #cannot-be-a-base-url-path-state
    query,                             // #query-state
    fragment,                          // #fragment-state
};

}  // namespace

// The state machine of the URL Standard's basic URL parser.
class UrlParser {
public:
    // Borrows the input and the base, which must both outlive run(); with a null base, relative
    // input fails.
    UrlParser(std::string_view input, const Url* base)
        : in_(input), n_(static_cast<ptrdiff_t>(input.size())), base_(base) {}

    // The loop's ++p follows every step, so a state that wants the next state to read the same
    // character does --p, and one that consumes up to q sets p = q - 1. p is signed because it can
    // drop to -1 at the start of the input.
    std::optional<Url> run() {
        for (ptrdiff_t p = 0;; ++p) {
            if (!step(p)) return std::nullopt;
            // Tested after the step, not before, so that the state in force at the end sees kEof
            // once; even empty input takes a step. A state that does --p at the end keeps the loop
            // going for the state it hands over to.
            if (p >= n_) break;
        }
        return std::move(url_);
    }

private:
    static constexpr int kEof = -1;

    // The cast keeps byte 0xFF at 255; as a signed char it would be -1 and look like kEof.
    int at(ptrdiff_t p) const { return p >= 0 && p < n_ ? static_cast<unsigned char>(in_[p]) : kEof; }
    std::string_view rest(ptrdiff_t p) const {
        return p < n_ ? in_.substr(static_cast<size_t>(p)) : std::string_view();
    }
    std::string_view range(ptrdiff_t a, ptrdiff_t b) const {
        return in_.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
    }

    // End of an authority, host or port: EOF, "/", "?", "#", or "\" in special URLs.
    bool ends_authority(int c) const {
        return c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\');
    }
    bool is_slash(int c) const { return c == '/' || (special_ && c == '\\'); }

    // is_slash, ends_authority and shorten_path depend on the two flags cached here, so a scheme
    // taken from the base must also come through this method or they go stale.
    void set_scheme(std::string_view scheme) {
        url_.scheme_ = scheme;
        special_ = is_special_scheme(scheme);
        file_ = scheme == "file";
    }

    void copy_authority_from_base() {
        url_.username_ = base_->username_;
        url_.password_ = base_->password_;
        url_.host_ = base_->host_;
        url_.port_ = base_->port_;
    }

    // Drops the last path segment, except a lone normalised drive letter of a file URL.
    void shorten_path() {
        std::string& path = url_.path_;
        if (path.empty()) return;
        // In a file URL "/C:" stays whole, so ".." cannot climb above the drive, while "/C:/a"
        // still shrinks to "/C:".
        if (file_ && path.find('/', 1) == std::string::npos &&
            is_windows_drive_letter(std::string_view(path).substr(1), true))
            return;
        // A non-empty path that gets here starts with "/", so rfind finds one: "/a/b" becomes
        // "/a", and "/a" becomes empty.
        path.resize(path.rfind('/'));
    }

    // "?" starts the query and "#" the fragment; false for any other c.
    bool start_query_or_fragment(int c) {
        // emplace leaves an empty string, not an absent one, so a bare trailing "?" or "#"
        // survives in href. It also throws away a query copied from the base earlier.
        if (c == '?') {
            url_.query_.emplace();
            state_ = State::query;
        } else if (c == '#') {
            url_.fragment_.emplace();
            state_ = State::fragment;
        } else {
            return false;
        }
        return true;
    }

    // Stores the offset of the segment's "/" rather than a pointer, since path_ may reallocate
    // while the segment grows.
    void open_segment() {
        segment_start_ = url_.path_.size();
        url_.path_.push_back('/');
        segment_open_ = true;
    }

    // Settles the segment once its text is complete; c is the delimiter after it. In "/a/../b" the
    // ".." starts at offset 2: the path is cut to "/a", shortened to empty, and "b" then gives
    // "/b". When no slash follows, as in "/a/..", a "/" is added so that the path still ends in an
    // empty segment.
    void close_segment(int c) {
        std::string& path = url_.path_;
        const std::string_view segment = std::string_view(path).substr(segment_start_ + 1);
        segment_open_ = false;
        if (is_double_dot(segment)) {
            path.resize(segment_start_);
            shorten_path();
            if (!is_slash(c)) path.push_back('/');
        } else if (is_single_dot(segment)) {
            path.resize(segment_start_);
            if (!is_slash(c)) path.push_back('/');
        } else if (file_ && segment_start_ == 0 && is_windows_drive_letter(segment)) {
            // Only the first segment can be a drive: in "/C|" the "|" sits at index 2, after the
            // slash and the letter.
            path[2] = ':';
        }
    }

    // Parses into a local string, so host_ changes only on success.
    bool parse_host_into_url(std::string_view text) {
        std::string host;
        if (!detail::parse_host(text, !special_, host)) return false;
        url_.host_ = std::move(host);
        return true;
    }

    bool step(ptrdiff_t& p);

    std::string_view in_;
    ptrdiff_t n_;
    // May be null. The relative states dereference it unchecked, which holds because they are
    // entered only after a test that it is set.
    const Url* base_;
    // Filled in place and moved out by run, so a parser serves for a single run.
    Url url_;
    State state_ = State::scheme_start;
    bool special_ = false;
    bool file_ = false;
    // True while a segment has been started but not closed; file_host uses it to hand a drive
    // letter over to the path state as the beginning of a segment.
    bool segment_open_ = false;
    size_t segment_start_ = 0;
};

bool UrlParser::step(ptrdiff_t& p) {
    const int c = at(p);
    switch (state_) {
    case State::scheme_start:
        if (c != kEof && is_alpha(static_cast<char>(c))) {
            url_.scheme_.push_back(to_lower(static_cast<char>(c)));
            state_ = State::scheme;
        } else {
            state_ = State::no_scheme;
            --p;
        }
        return true;

    case State::scheme:
        if (c != kEof && is_scheme_char(static_cast<char>(c))) {
            ptrdiff_t q = p;
            while (q < n_ && is_scheme_char(in_[q])) ++q;
            const size_t from = url_.scheme_.size();
            url_.scheme_.append(range(p, q));
            for (size_t i = from; i < url_.scheme_.size(); ++i) url_.scheme_[i] = to_lower(url_.scheme_[i]);
            // Lands the loop on the first character that cannot be part of a scheme.
            p = q - 1;
        } else if (c == ':') {
            // set_scheme takes a view and reads it again after assigning scheme_, so it is given a
            // copy instead of a view of scheme_ itself.
            set_scheme(std::string(url_.scheme_));
            if (file_) {
                state_ = State::file;
            } else if (special_ && base_ != nullptr && base_->scheme_ == url_.scheme_) {
                state_ = State::special_relative_or_authority;
            } else if (special_) {
                state_ = State::special_authority_slashes;
            } else if (at(p + 1) == '/') {
                state_ = State::path_or_authority;
                ++p;
            } else {
                url_.opaque_path_ = true;
                state_ = State::opaque_path;
            }
        } else {
            // No ":" followed, so the letters were not a scheme: "foo/bar" is read again from its
            // first character as a relative reference, and the gathered "foo" must be dropped.
            url_.scheme_.clear();
            state_ = State::no_scheme;
            p = -1;
        }
        return true;

    case State::no_scheme:
        // Against a base with an opaque path only a fragment can be resolved; "#x" works, while
        // "x" or empty input fails.
        if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return false;
        if (base_->opaque_path_) {
            set_scheme(base_->scheme_);
            url_.opaque_path_ = true;
            url_.path_ = base_->path_;
            url_.query_ = base_->query_;
            url_.fragment_.emplace();
            state_ = State::fragment;
        } else {
            // File bases get their own state because drive letters change how their paths are
            // merged.
            state_ = base_->scheme_ != "file" ? State::relative : State::file;
            --p;
        }
        return true;

    case State::special_relative_or_authority:
        if (c == '/' && at(p + 1) == '/') {
            state_ = State::special_authority_ignore_slashes;
            ++p;
        } else {
            state_ = State::relative;
            --p;
        }
        return true;

    // p is now just after the first "/". Stepping back is enough for "foo:/bar", because the path
    // state writes that leading slash itself through open_segment.
    case State::path_or_authority:
        if (c == '/') {
            state_ = State::authority;
        } else {
            state_ = State::path;
            --p;
        }
        return true;

    case State::relative:
        set_scheme(base_->scheme_);
        if (is_slash(c)) {
            state_ = State::relative_slash;
            return true;
        }
        copy_authority_from_base();
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (!start_query_or_fragment(c) && c != kEof) {
            url_.query_.reset();
            shorten_path();
            state_ = State::path;
            --p;
        }
        return true;

    case State::relative_slash:
        if (special_ && (c == '/' || c == '\\')) {
            state_ = State::special_authority_ignore_slashes;
        } else if (c == '/') {
            state_ = State::authority;
        } else {
            copy_authority_from_base();
            state_ = State::path;
            --p;
        }
        return true;

    case State::special_authority_slashes:
        state_ = State::special_authority_ignore_slashes;
        if (c == '/' && at(p + 1) == '/')
            ++p;
        else
            --p;
        return true;

    case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
            state_ = State::authority;
            --p;
        }
        return true;

    case State::authority: {
        // Everything up to the last "@" before the end of the authority is user information;
        // its first ":" separates the password, and every other ":" and "@" is encoded.
        ptrdiff_t end = p;
        // Searching for the last "@" matters: in "a:b@c:d@h" it is at index 7, which gives user
        // "a", password text "b@c:d" and host "h".
        ptrdiff_t at_sign = -1;
        for (; end < n_ && !ends_authority(static_cast<unsigned char>(in_[end])); ++end)
            if (in_[end] == '@') at_sign = end;
        if (at_sign >= 0) {
            const std::string_view info = range(p, at_sign);
            const size_t colon = info.find(':');
            percent_encode_append(url_.username_, info.substr(0, colon), userinfo_set);
            if (colon != std::string_view::npos)
                percent_encode_append(url_.password_, info.substr(colon + 1), userinfo_set);
            // User information with nothing after it is an error in any scheme, even one that
            // allows an empty host.
            if (at_sign + 1 == end) return false;
            p = at_sign + 1;
        }
        state_ = State::host;
        --p;
        return true;
    }

    case State::host: {
        ptrdiff_t q = p;
        // Colons inside square brackets belong to the host, so "[::1]:80" splits into "[::1]" and
        // a port, not at the first colon.
        bool brackets = false;
        for (int ch; q < n_ && !ends_authority(ch = static_cast<unsigned char>(in_[q])) && !(ch == ':' && !brackets);
             ++q) {
            if (ch == '[') brackets = true;
            if (ch == ']') brackets = false;
        }
        const std::string_view text = range(p, q);
        if (at(q) == ':') {
            // A port needs a host, so ":80" alone fails for non-special schemes too.
            if (text.empty() || !parse_host_into_url(text)) return false;
            state_ = State::port;
            p = q;
        } else {
            if (special_ && text.empty()) return false;
            if (!parse_host_into_url(text)) return false;
            state_ = State::path_start;
            p = q - 1;
        }
        return true;
    }

    case State::port: {
        ptrdiff_t q = p;
        uint32_t value = 0;
        for (; at(q) != kEof && is_digit(in_[q]); ++q) {
            value = value * 10 + unsigned(in_[q] - '0');
            // Checked after each digit, so value never exceeds 655359 and cannot overflow however
            // many digits there are; leading zeros are harmless.
            if (value > 65535) return false;
        }
        if (!ends_authority(at(q))) return false;
        if (q > p) {
            const auto port = static_cast<uint16_t>(value);
            if (default_port(url_.scheme_) == port)
                url_.port_.reset();
            else
                url_.port_ = port;
        }
        state_ = State::path_start;
        p = q - 1;
        return true;
    }

    case State::file:
        set_scheme("file");
        url_.host_.emplace();
        if (c == '/' || c == '\\') {
            state_ = State::file_slash;
        } else if (base_ != nullptr && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            url_.path_ = base_->path_;
            url_.query_ = base_->query_;
            if (!start_query_or_fragment(c) && c != kEof) {
                url_.query_.reset();
                // Input with its own drive replaces the base's path: "C|/x" gives "/C:/x". With
                // ":" instead of "|" the letter would already have been taken as a scheme.
                if (!starts_with_windows_drive_letter(rest(p)))
                    shorten_path();
                else
                    url_.path_.clear();
                state_ = State::path;
                --p;
            }
        } else {
            state_ = State::path;
            --p;
        }
        return true;

    case State::file_slash:
        if (c == '/' || c == '\\') {
            state_ = State::file_host;
            return true;
        }
        if (base_ != nullptr && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            const std::string_view base_path = base_->path_;
            const size_t second = base_path.find('/', 1);
            // With a single segment second is npos, and substr then takes the whole path.
            const std::string_view first = base_path.empty() ? base_path : base_path.substr(0, second);
            if (!starts_with_windows_drive_letter(rest(p)) && first.size() == 3 &&
                is_windows_drive_letter(first.substr(1), true))
                url_.path_ = first;
        }
        state_ = State::path;
        --p;
        return true;

    case State::file_host: {
        ptrdiff_t q = p;
        for (int ch; (ch = at(q)) != kEof && ch != '/' && ch != '\\' && ch != '?' && ch != '#';) ++q;
        const std::string_view text = range(p, q);
        p = q - 1;
        if (is_windows_drive_letter(text)) {
            // The drive letter starts the path instead of being a host.
            state_ = State::path;
            // The segment stays open and p stops before the delimiter, so the path state closes it
            // and turns "C|" into "C:".
            open_segment();
            url_.path_.append(text);
            return true;
        }
        if (text.empty()) {
            url_.host_.emplace();
        } else {
            if (!parse_host_into_url(text)) return false;
            if (*url_.host_ == "localhost") url_.host_->clear();
        }
        state_ = State::path_start;
        return true;
    }

    case State::path_start:
        if (special_) {
            state_ = State::path;
            if (c != '/' && c != '\\') --p;
        } else if (!start_query_or_fragment(c) && c != kEof) {
            state_ = State::path;
            if (c != '/') --p;
        }
        return true;

    case State::path: {
        if (!segment_open_) open_segment();
        // The segment runs to the next delimiter; encode it in one go.
        ptrdiff_t q = p;
        for (char ch; q < n_ && !is_slash(ch = in_[q]) && ch != '?' && ch != '#';) ++q;
        if (q > p) percent_encode_append(url_.path_, range(p, q), path_set);
        // p stays on the delimiter. If that is a slash, the loop passes it and the next step opens
        // a new segment; at the end of input p equals n_ and the run is over.
        p = q;
        close_segment(at(q));
        start_query_or_fragment(at(q));
        return true;
    }

    // Slashes are plain text here and dot segments are not resolved, since open_segment and
    // close_segment are not involved.
    case State::opaque_path: {
        ptrdiff_t q = p;
        for (int ch; (ch = at(q)) != kEof && ch != '?' && ch != '#';) ++q;
        if (q > p) percent_encode_append(url_.path_, range(p, q), c0_control_set);
        p = q;
        // A space before the query or fragment is encoded so that it survives a reparse.
        if (start_query_or_fragment(at(q)) && url_.path_.ends_with(' '))
            url_.path_.replace(url_.path_.size() - 1, 1, "%20");
        return true;
    }

    case State::query: {
        // Only "#" ends a query, so further "?" characters stay in it.
        const size_t hash = in_.find('#', static_cast<size_t>(std::min(p, n_)));
        const ptrdiff_t end = hash == std::string_view::npos ? n_ : static_cast<ptrdiff_t>(hash);
        if (end > p) percent_encode_append(*url_.query_, range(p, end), special_ ? special_query_set : query_set);
        p = end;
        if (end < n_) {
            url_.fragment_.emplace();
            state_ = State::fragment;
        }
        return true;
    }

    // Nothing ends a fragment but the input's end, so a second "#" is part of it.
    case State::fragment:
        if (p < n_) percent_encode_append(*url_.fragment_, rest(p), fragment_set);
        p = n_;
        return true;
    }
    // Every case returns, so control gets here only with a value outside the enum.
    return false;
}

// Matches lowercase names only, which the parser guarantees for scheme_.
std::optional<uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// "file" is special but has no default port, hence the separate test.
bool is_special_scheme(std::string_view scheme) { return scheme == "file" || default_port(scheme).has_value(); }

bool Url::is_special() const { return is_special_scheme(scheme_); }

// Without a host, a path "//x" of scheme "foo" is written as "foo:/.//x"; parsing that drops the
// "." segment and gives "//x" again.
std::string Url::href() const {
    std::string out;
    // The fixed 16 covers the scheme's colon, "//", the ":" and "@" of the user information and a
    // port up to ":65535", 11 bytes in all.
    out.reserve(scheme_.size() + username_.size() + password_.size() + path_.size() + 16 + (host_ ? host_->size() : 0) +
                (query_ ? query_->size() + 1 : 0) + (fragment_ ? fragment_->size() + 1 : 0));
    out.append(scheme_).push_back(':');
    if (host_) {
        out.append("//");
        if (!username_.empty() || !password_.empty()) {
            out.append(username_);
            if (!password_.empty()) out.append(":").append(password_);
            out.push_back('@');
        }
        out.append(*host_);
        if (port_) out.append(":").append(std::to_string(*port_));
    } else if (!opaque_path_ && path_.starts_with("//")) {
        // Keeps a path that begins with an empty segment from reading as an authority.
        out.append("/.");
    }
    out.append(path_);
    if (query_) out.append("?").append(*query_);
    if (fragment_) out.append("#").append(*fragment_);
    return out;
}

std::string Url::protocol() const { return scheme_ + ":"; }

// Includes the port when one is stored, unlike hostname(); an absent host and an empty one both
// give an empty string.
std::string Url::host() const {
    if (!host_) return {};
    if (!port_) return *host_;
    return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const { return host_.value_or(std::string()); }

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

// A query that is present but empty gives an empty string here, though href still writes its "?";
// query() tells the two cases apart. hash() treats the fragment alike.
std::string Url::search() const { return query_ && !query_->empty() ? "?" + *query_ : std::string(); }

std::string Url::hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string(); }

std::string Url::origin() const {
    if (scheme_ == "blob") {
        // The origin of the URL in the path, when that is an http(s) URL.
        const auto inner = url_parse(path_);
        if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
        return "null";
    }
    if (!is_special() || scheme_ == "file") return "null";
    return scheme_ + "://" + host();
}

// Still empty for a scheme with no default port when none was given.
std::optional<uint16_t> Url::port_or_default() const { return port_ ? port_ : default_port(scheme_); }

// The view points into this Url and lasts only as long as its query string is unchanged.
std::optional<std::string_view> Url::query() const {
    if (!query_) return std::nullopt;
    return std::string_view(*query_);
}

std::optional<std::string_view> Url::fragment() const {
    if (!fragment_) return std::nullopt;
    return std::string_view(*fragment_);
}

std::optional<Url> url_parse(std::string_view input, const Url* base) {
    // Must live until run returns, because the parser may be reading a view of it; the resulting
    // Url owns its strings.
    std::string scratch;
    return UrlParser(preprocess(input, scratch), base).run();
}

std::optional<Url> url_parse(std::string_view input, std::string_view base) {
    const auto parsed_base = url_parse(base);
    // A base that does not parse fails the call even when input is absolute and would not need it.
    if (!parsed_base) return std::nullopt;
    return url_parse(input, &*parsed_base);
}

}  // namespace weburl
