/*
 * Compiles a URL pattern written as one string into eight glob strings, one for each URL
 * component, and tests URLs against them. The string is tokenised leniently, ConstructorParser
 * cuts it into component strings at the delimiters, and compile_component tokenises each of those
 * strictly and canonicalises its literal text. Matching is then a plain comparison with wildcards.
 * The protocol has to be compiled first, since whether it can match a special scheme decides how
 * host and path are treated.
 */
#include "weburl/pattern.hpp"

#include <unicode/uchar.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "base/star_match.hpp"
#include "host.hpp"
#include "text.hpp"
#include "weburl/percent.hpp"

namespace weburl {
namespace {

// ---- Tokens of a pattern string.

enum class Tok { open, close, regexp, name, ch, escaped, modifier, asterisk, end, invalid };

// value is a view into the tokenised string, which must outlive the tokens. It leaves out the ":"
// of a name and the "\" of an escape, while index points at them.
struct Token {
    Tok type;
    size_t index;  // byte offset in the input
    std::string_view value;
};

// The first character is held to a stricter test than the rest, so the ":" of ":8080" starts no
// name: a digit is not ID_Start. Negative values, which are no code points, are kept away from
// ICU.
bool is_name_code_point(int32_t cp, bool first) {
    if (cp == '$' || cp == '_') return true;
    if (cp < 0) return false;
    if (first) return u_hasBinaryProperty(cp, UCHAR_ID_START);
    return cp == 0x200C || cp == 0x200D || u_hasBinaryProperty(cp, UCHAR_ID_CONTINUE);
}

// Lenient tokenising turns malformed pieces into "invalid" tokens (the constructor string
// is split with it); strict tokenising refuses them. Any "(" starts a regular-expression
// group, which compiling refuses, so the group's extent is never needed.
base::Result<std::vector<Token>> tokenize(std::string_view in, bool strict) {
    std::vector<Token> tokens;
    size_t i = 0;
    auto add = [&](Tok type, size_t next, size_t value_at, size_t value_len) {
        tokens.push_back({type, i, in.substr(value_at, value_len)});
        i = next;
    };
    while (i < in.size()) {
        const Decoded d = decode_utf8(in, i);
        const size_t after = i + d.len;
        switch (d.cp) {
        case '*': add(Tok::asterisk, after, i, d.len); continue;
        case '+':
        case '?': add(Tok::modifier, after, i, d.len); continue;
        case '{': add(Tok::open, after, i, d.len); continue;
        case '}': add(Tok::close, after, i, d.len); continue;
        case '(': add(Tok::regexp, after, i, d.len); continue;
        case '\\': {
            if (after >= in.size()) {
                if (strict) return std::unexpected("a pattern ends in a lone \"\\\"");
                add(Tok::invalid, after, i, d.len);
                continue;
            }
            const Decoded e = decode_utf8(in, after);
            add(Tok::escaped, after + e.len, after, e.len);
            continue;
        }
        case ':': {
            size_t p = after;
            while (p < in.size()) {
                const Decoded n = decode_utf8(in, p);
                if (!is_name_code_point(n.cp, p == after)) break;
                p += n.len;
            }
            if (p == after) {
                if (strict) return std::unexpected("a \":\" in a pattern must be escaped");
                add(Tok::invalid, after, i, d.len);
                continue;
            }
            add(Tok::name, p, after, p - after);
            continue;
        }
        default: add(Tok::ch, after, i, d.len); continue;
        }
    }
    // The index of the end token makes the last component reach to the end of the input, and its
    // presence lets compile_component look at the token after a character without a bounds check.
    tokens.push_back({Tok::end, in.size(), {}});
    return tokens;
}

// ---- Components.

enum Component { kProtocol, kUsername, kPassword, kHostname, kPort, kPathname, kSearch, kHash, kComponents };

constexpr std::array<std::string_view, kComponents> kComponentNames = {
    "protocol", "username", "password", "hostname", "port", "pathname", "search", "hash",
};

constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp", "file", "http", "https", "ws", "wss"};

// Matches text against a component pattern: "*" is any run (the empty one too), "\x" is x.
bool glob_match(std::string_view pat, std::string_view text) {
    // The callback compares one byte of text and returns the pattern offset behind what it used.
    // For an escape that is two bytes on, so "\*" matches a literal star.
    return base::star_match(pat, text, [](std::string_view p, size_t at, unsigned char c) {
        const size_t lit = p[at] == '\\' && at + 1 < p.size() ? at + 1 : at;
        return static_cast<unsigned char>(p[lit]) == c ? lit + 1 : std::string_view::npos;
    });
}

// One possible match is enough: "http*" and "*" count as special, "data" does not.
bool matches_special_scheme(std::string_view protocol_pattern) {
    for (std::string_view s : kSpecialSchemes)
        if (glob_match(protocol_pattern, s)) return true;
    return false;
}

// After this an unescaped "*" in a compiled pattern can only be a wildcard. "a+b" is stored as
// "a\+b", and glob_match undoes the escape.
void append_escaped(std::string& out, std::string_view literal) {
    for (char c : literal) {
        if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
}

// Canonicalises the literal text of one component; none when the text is not valid there.
using Canonicalize = std::function<std::optional<std::string>(std::string_view)>;

// Lets the URL parser judge the scheme in front of a dummy host. Comparing its result with the
// whole text refuses text that holds more than a scheme: "a:b" parses with the scheme "a" and so
// gives none.
std::optional<std::string> canonical_protocol(std::string_view text) {
    if (text.empty()) return std::string();
    const auto url = url_parse(std::string(text) + "://dummy.invalid/");
    std::string lower(text);
    for (char& c : lower) c = to_lower(c);
    if (!url || url->scheme() != lower) return std::nullopt;
    return lower;
}

// Under a protocol that is not special the host is opaque, so "EXAMPLE" keeps its case; otherwise
// it becomes "example".
std::optional<std::string> canonical_hostname(std::string_view text, bool special) {
    std::string out;
    if (text.empty()) return out;
    if (!detail::parse_host(text, !special, out)) return std::nullopt;
    return out;
}

// Checks characters only, since the text beside a wildcard need not be a whole address. Zero runs
// are not shortened, so to match, a pattern has to spell the address as serialize_ipv6 would,
// within brackets.
std::optional<std::string> canonical_ipv6_hostname(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (!is_hex(c) && c != '[' && c != ']' && c != ':') return std::nullopt;
        out.push_back(to_lower(c));
    }
    return out;
}

std::optional<std::string> canonical_port(std::string_view text) {
    if (text.empty()) return std::string();
    uint32_t value = 0;
    for (char c : text) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + unsigned(c - '0');
        // Testing after every digit keeps value far from overflowing. Leading zeros vanish in the
        // result: "0080" gives "80".
        if (value > 65535) return std::nullopt;
    }
    return std::to_string(value);
}

// Path text as the parser would leave it after "https://dummy.invalid", with dot segments
// resolved. Text that does not begin with "/" is canonicalised behind a "/-" stand-in.
std::optional<std::string> canonical_pathname(std::string_view text) {
    if (text.empty()) return std::string();
    const bool leading_slash = text.front() == '/';
    std::string input = "https://dummy.invalid";
    if (!leading_slash) input += "/-";
    // Bytes the parser would trim, strip or take as a delimiter are encoded here, as the
    // path would encode them.
    for (char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == '?' || c == '#')
            percent_encode_append(input, std::string_view(&c, 1), c0_control_set.with(" ?#"));
        else
            input.push_back(c);
    }
    const auto url = url_parse(input);
    if (!url) return std::nullopt;
    std::string path = url->pathname();
    if (!leading_slash) path.erase(0, 2);
    return path;
}

// Compiles one component pattern string into its canonical pattern string: literal text
// canonicalised and escaped, wildcards kept. Groups, named or not, and modifiers are refused.
base::Result<std::string> compile_component(std::string_view text, Component which, const Canonicalize& canonicalize,
                                            char prefix_code_point) {
    const std::string what(kComponentNames[which]);
    auto tokens = tokenize(text, true);
    if (!tokens) return std::unexpected(what + ": " + tokens.error());
    std::string out, pending;
    auto emit = [&](std::string_view literal) {
        if (literal.empty()) return true;
        const auto canonical = canonicalize(literal);
        if (!canonical) return false;
        append_escaped(out, *canonical);
        return true;
    };
    const auto invalid = [&] { return std::unexpected(what + ": invalid text \"" + std::string(text) + "\""); };
    for (size_t k = 0; k < tokens->size();) {
        // A plain character is held back, because a "*" right after it may take it as its prefix.
        // The end token is not a character, so (*tokens)[k] still exists after this step.
        const Token* ch = (*tokens)[k].type == Tok::ch ? &(*tokens)[k++] : nullptr;
        const Tok type = (*tokens)[k].type;
        if (type == Tok::name) return std::unexpected(what + ": named groups are not supported");
        if (type == Tok::regexp) return std::unexpected(what + ": regular-expression groups are not supported");
        if (type == Tok::asterisk) {
            ++k;
            std::string_view prefix = ch != nullptr ? ch->value : std::string_view();
            if (!prefix.empty() && prefix.front() != prefix_code_point) {
                pending.append(prefix);
                prefix = {};
            }
            if (!emit(pending) || !emit(prefix)) return invalid();
            pending.clear();
            if ((*tokens)[k].type == Tok::modifier) return std::unexpected(what + ": modifiers are not supported");
            out.push_back('*');
            continue;
        }
        if (ch != nullptr) {
            pending.append(ch->value);
            continue;
        }
        if (type == Tok::escaped) {
            pending.append((*tokens)[k++].value);
            continue;
        }
        if (type == Tok::open || type == Tok::close) return std::unexpected(what + ": groups are not supported");
        if (type == Tok::modifier) return std::unexpected(what + ": modifiers are not supported");
        if (!emit(pending)) return invalid();
        break;  // the end token
    }
    return out;
}

// ---- The constructor string parser.

enum class State { init, protocol, authority, username, password, hostname, port, pathname, search, hash, done };

Component component_of(State s) {
    switch (s) {
    case State::protocol: return kProtocol;
    case State::username: return kUsername;
    case State::password: return kPassword;
    case State::hostname: return kHostname;
    case State::port: return kPort;
    case State::pathname: return kPathname;
    case State::search: return kSearch;
    default: return kHash;
    }
}

// Walks the tokens as a state machine and goes back to the start of a component when the meaning
// of its text becomes clear only later. The input has to outlive the parser, which cuts the
// components out of it by byte offset.
class ConstructorParser {
public:
    ConstructorParser(std::string_view input, std::vector<Token> tokens) : input_(input), tokens_(std::move(tokens)) {}

    // Splits the constructor string into component pattern strings; a component the
    // string leaves out stays absent.
    base::Result<std::array<std::optional<std::string>, kComponents>> parse() {
        while (index_ < tokens_.size()) {
            // The default step is one token. rewind and change_state set it to 0, so that the
            // token they stop at is looked at in the new state.
            increment_ = 1;
            if (tokens_[index_].type == Tok::end) {
                // No protocol was found, so the whole string is read again as a hash, a search or
                // a path, depending on its first token.
                if (state_ == State::init) {
                    rewind();
                    if (is_hash_prefix())
                        change_state(State::hash, 1);
                    else if (is_search_prefix())
                        change_state(State::search, 1);
                    else
                        change_state(State::pathname, 0);
                    index_ += increment_;
                    continue;
                }
                if (state_ == State::authority) {
                    rewind();
                    state_ = State::hostname;
                    index_ += increment_;
                    continue;
                }
                change_state(State::done, 0);
                break;
            }
            // Delimiters inside braces do not split the string, so the tokens there are passed
            // over. compile_component refuses the groups themselves later.
            if (tokens_[index_].type == Tok::open) {
                ++group_depth_;
                index_ += increment_;
                continue;
            }
            if (group_depth_ > 0) {
                if (tokens_[index_].type == Tok::close) {
                    --group_depth_;
                } else {
                    index_ += increment_;
                    continue;
                }
            }
            if (auto step = run_state(); !step) return std::unexpected(step.error());
            index_ += increment_;
        }
        // A host without a port means the default port, which a URL reports as "". Left absent,
        // the port would become "*" in compile.
        if (result_[kHostname] && !result_[kPort]) result_[kPort] = "";
        return result_;
    }

private:
    // Indexes past the end give the end token, whose empty value matches no character, so
    // run_state may look two tokens ahead.
    const Token& token(size_t i) const { return i < tokens_.size() ? tokens_[i] : tokens_.back(); }

    // Escaped characters count as delimiters too. That is how "data\:foo" gets its protocol, since
    // ":foo" without the backslash would be a name token.
    bool is_char(size_t i, char c) const {
        const Token& t = token(i);
        return t.value.size() == 1 && t.value[0] == c &&
               (t.type == Tok::ch || t.type == Tok::escaped || t.type == Tok::invalid);
    }
    bool is_char(char c) const { return is_char(index_, c); }
    bool is_hash_prefix() const { return is_char('#'); }
    bool is_search_prefix() const {
        if (is_char('?')) return true;
        if (token(index_).value != "?") return false;
        if (index_ == 0) return true;
        const Tok prev = token(index_ - 1).type;
        return prev != Tok::name && prev != Tok::regexp && prev != Tok::close && prev != Tok::asterisk;
    }

    // Cuts from the original text, escapes included, because compile_component tokenises the piece
    // again.
    std::string component_string() const {
        const size_t from = token(component_start_).index;
        return std::string(input_.substr(from, token(index_).index - from));
    }

    void rewind() {
        index_ = component_start_;
        increment_ = 0;
    }

    // skip is the number of delimiter tokens to step over: 3 for "://", 0 for a "/" that belongs
    // to the path. The finished component has to be cut out before index_ and component_start_
    // move.
    void change_state(State next, size_t skip) {
        if (state_ != State::init && state_ != State::authority && state_ != State::done)
            result_[component_of(state_)] = component_string();
        if (state_ != State::init && next != State::done) {
            const bool before_host = state_ <= State::password;
            if (before_host && next >= State::port && !result_[kHostname]) result_[kHostname] = "";
            if (state_ <= State::port && next >= State::search && !result_[kPathname])
                result_[kPathname] = special_ ? "/" : "";
            if (state_ <= State::pathname && next == State::hash && !result_[kSearch]) result_[kSearch] = "";
        }
        state_ = next;
        index_ += skip;
        component_start_ = index_;
        increment_ = 0;
    }

    base::Result<void> run_state() {
        switch (state_) {
        case State::init:
            if (is_char(':')) {
                rewind();
                state_ = State::protocol;
            }
            break;
        case State::protocol:
            if (is_char(':')) {
                // The protocol is compiled here already, and again in compile, because the scheme
                // decides what follows: "https:" leads to an authority even without slashes,
                // "data\:" to a path.
                auto compiled = compile_component(component_string(), kProtocol, canonical_protocol, 0);
                if (!compiled) return std::unexpected(compiled.error());
                special_ = matches_special_scheme(*compiled);
                if (is_char(index_ + 1, '/') && is_char(index_ + 2, '/'))
                    change_state(State::authority, 3);
                else
                    change_state(special_ ? State::authority : State::pathname, 1);
            }
            break;
        case State::authority:
            // An "@" before the first "/", "?" or "#" means that the authority opens with
            // userinfo. Either way its text is read again from the start.
            if (is_char('@')) {
                rewind();
                state_ = State::username;
            } else if (is_char('/') || is_search_prefix() || is_hash_prefix()) {
                rewind();
                state_ = State::hostname;
            }
            break;
        case State::username:
            if (is_char(':'))
                change_state(State::password, 1);
            else if (is_char('@'))
                change_state(State::hostname, 1);
            break;
        case State::password:
            if (is_char('@')) change_state(State::hostname, 1);
            break;
        case State::hostname:
            // Inside brackets a colon belongs to the IPv6 address and does not start the port.
            if (is_char('['))
                ++ipv6_depth_;
            else if (is_char(']'))
                --ipv6_depth_;
            else if (is_char(':') && ipv6_depth_ == 0)
                change_state(State::port, 1);
            else
                after_host();
            break;
        case State::port: after_host(); break;
        case State::pathname:
            if (is_search_prefix())
                change_state(State::search, 1);
            else if (is_hash_prefix())
                change_state(State::hash, 1);
            break;
        case State::search:
            if (is_hash_prefix()) change_state(State::hash, 1);
            break;
        case State::hash:
        case State::done: break;
        }
        return {};
    }

    void after_host() {
        if (is_char('/'))
            change_state(State::pathname, 0);
        else if (is_search_prefix())
            change_state(State::search, 1);
        else if (is_hash_prefix())
            change_state(State::hash, 1);
    }

    std::string_view input_;
    std::vector<Token> tokens_;
    std::array<std::optional<std::string>, kComponents> result_;
    size_t component_start_ = 0, index_ = 0, increment_ = 1;
    int group_depth_ = 0, ipv6_depth_ = 0;
    bool special_ = false;
    State state_ = State::init;
};

bool is_ipv6_pattern(std::string_view s) { return s.starts_with("[") || s.starts_with("{[") || s.starts_with("\\["); }

}  // namespace

base::Result<UrlPattern> UrlPattern::compile(std::string_view constructor_string) {
    auto tokens = tokenize(constructor_string, false);
    if (!tokens) return std::unexpected(tokens.error());
    auto parts = ConstructorParser(constructor_string, std::move(*tokens)).parse();
    if (!parts) return std::unexpected(parts.error());
    if (!(*parts)[kProtocol]) return std::unexpected("a URL pattern without a base URL needs a protocol");
    for (auto& part : *parts)
        if (!part) part = "*";

    std::array<std::string, kComponents> compiled;
    auto run = [&](Component which, const Canonicalize& canonicalize, char prefix = 0) -> base::Result<void> {
        auto result = compile_component(*(*parts)[which], which, canonicalize, prefix);
        if (!result) return std::unexpected(result.error());
        compiled[which] = std::move(*result);
        return {};
    };
    const auto userinfo = [](std::string_view s) { return std::optional(percent_encode(s, userinfo_set)); };
    if (auto r = run(kProtocol, canonical_protocol); !r) return std::unexpected(r.error());
    const bool special = matches_special_scheme(compiled[kProtocol]);
    const bool ipv6 = is_ipv6_pattern(*(*parts)[kHostname]);
    base::Result<void> steps[] = {
        run(kUsername, userinfo),
        run(kPassword, userinfo),
        ipv6 ? run(kHostname, canonical_ipv6_hostname)
             : run(kHostname, [special](std::string_view s) { return canonical_hostname(s, special); }),
        run(kPort, canonical_port),
        special ? run(kPathname, canonical_pathname, '/')
                : run(kPathname, [](std::string_view s) { return std::optional(percent_encode(s, c0_control_set)); }),
        run(kSearch, [](std::string_view s) { return std::optional(percent_encode(s, special_query_set)); }),
        run(kHash, [](std::string_view s) { return std::optional(percent_encode(s, fragment_set)); }),
    };
    for (auto& step : steps)
        if (!step) return std::unexpected(step.error());

    // The default port of the protocol is the absent port.
    if (const auto default_number = default_port(compiled[kProtocol]))
        if (compiled[kPort] == std::to_string(*default_number)) compiled[kPort].clear();

    UrlPattern p;
    p.protocol_ = std::move(compiled[kProtocol]);
    p.username_ = std::move(compiled[kUsername]);
    p.password_ = std::move(compiled[kPassword]);
    p.hostname_ = std::move(compiled[kHostname]);
    p.port_ = std::move(compiled[kPort]);
    p.pathname_ = std::move(compiled[kPathname]);
    p.search_ = std::move(compiled[kSearch]);
    p.hash_ = std::move(compiled[kHash]);
    return p;
}

// Widens the pattern towards a whole origin: an empty or "/" path and an empty search or hash
// become "*", while a longer path such as "/a" still restricts it. Protocol, userinfo, host and
// port stay as compiled.
base::Result<UrlPattern> UrlPattern::compile_origin(std::string_view constructor_string) {
    auto pattern = compile(constructor_string);
    if (!pattern) return pattern;
    if (pattern->search_.empty()) pattern->search_ = "*";
    if (pattern->hash_.empty()) pattern->hash_ = "*";
    if (pattern->pathname_.empty() || pattern->pathname_ == "/") pattern->pathname_ = "*";
    return pattern;
}

// A missing query or fragment is matched as empty text, the same as a "?" or "#" with nothing
// after it. The delimiters are not part of the text compared.
bool UrlPattern::matches(const Url& url) const {
    return glob_match(protocol_, url.scheme()) && glob_match(username_, url.username()) &&
           glob_match(password_, url.password()) && glob_match(hostname_, url.hostname()) &&
           glob_match(port_, url.port()) && glob_match(pathname_, url.pathname()) &&
           glob_match(search_, url.query().value_or("")) && glob_match(hash_, url.fragment().value_or(""));
}

// The text is parsed without a base, so a relative reference matches nothing, just like text that
// is no valid URL.
bool UrlPattern::matches(std::string_view url_text) const {
    const auto url = url_parse(url_text);
    return url && matches(*url);
}

}  // namespace weburl
