/*
 * Turns the host text of a URL into its serialised form. Bracketed text goes through the IPv6
 * parser and serialiser, an opaque host is only checked and percent-encoded, and the rest is
 * percent-decoded, mapped to ASCII and, when its last label looks like a number, read as IPv4.
 * Results are appended to the caller's string. After a failure that string may hold leftovers
 * behind its old end, which the caller has to drop. The one shared state is the ICU processor,
 * opened on first use.
 */
#include "host.hpp"

#include <unicode/uidna.h>

#include <memory>

#include "base/utf8.hpp"
#include "text.hpp"
#include "weburl/percent.hpp"

// Each parser and serialiser below is the URL Standard's algorithm whose anchor (under
// https://url.spec.whatwg.org/) stands in the comment above it.
namespace weburl::detail {
namespace {

struct UidnaClose {
    void operator()(UIDNA* p) const { uidna_close(p); }
};

// One UTS #46 processor for the whole process; ICU allows concurrent use of it.
const UIDNA* uts46() {
    static const std::unique_ptr<UIDNA, UidnaClose> idna = [] {
        // If ICU cannot open the processor, the pointer stays null for the life of the process.
        // icu_to_ascii then refuses its input, while ASCII-only domains still work because they do
        // not get that far.
        UErrorCode status = U_ZERO_ERROR;
        // Nontransitional processing keeps letters such as "ß" distinct instead of mapping them to
        // "ss": "faß.de" becomes "xn--fa-hia.de", not "fass.de".
        UIDNA* p = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
        return std::unique_ptr<UIDNA, UidnaClose>(U_SUCCESS(status) ? p : nullptr);
    }();
    return idna.get();
}

// Errors that CheckHyphens=false and VerifyDnsLength=false leave out.
constexpr uint32_t kIgnoredIdnaErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                        UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                        UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// An ASCII-only domain is only lower-cased: the URL Standard leaves its "xn--" labels
// unvalidated, so ICU is needed only when a byte is not ASCII. Writes the lower-cased domain and
// returns true, or returns false (writing nothing) when ICU is needed.
bool lower_plain_ascii_domain(std::string_view d, std::string& out) {
    for (char c : d)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    const size_t start = out.size();
    out.resize(start + d.size());
    for (size_t i = 0; i < d.size(); ++i) out[start + i] = to_lower(d[i]);
    return true;
}

// Lets ICU write straight into the tail of out. The first try guesses a buffer of twice the input
// plus 16 bytes; if that is too small, ICU reports the length it needs and the second try uses
// exactly that. The bound on the input size keeps the guess and the casts within int32_t.
bool icu_to_ascii(std::string_view domain, std::string& out) {
    const UIDNA* idna = uts46();
    if (idna == nullptr || domain.size() > INT32_MAX / 4) return false;
    const size_t start = out.size();
    int32_t capacity = static_cast<int32_t>(domain.size()) * 2 + 16;
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(start + static_cast<size_t>(capacity));
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t len = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                   out.data() + start, capacity, &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            capacity = len;
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) return false;
        out.resize(start + static_cast<size_t>(len));
        return true;
    }
    return false;
}

// The IPv4 number parser (#ipv4-number-parser). Values beyond 32 bits saturate; callers only compare them.
std::optional<uint64_t> parse_ipv4_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    unsigned radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // A bare "0x" leaves no digits and gives 0. "0" alone is too short for either prefix and
        // stays decimal.
        radix = 16;
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        radix = 8;
        s.remove_prefix(1);
    }
    uint64_t value = 0;
    for (char c : s) {
        unsigned digit;
        if (radix == 16 && is_hex(c))
            digit = hex_value(c);
        else if (is_digit(c) && unsigned(c - '0') < radix)
            digit = unsigned(c - '0');
        else
            return std::nullopt;
        value = value * radix + digit;
        // The cap of 2^40 keeps value * 16 + 15 far below 2^64 however many digits follow, and
        // still exceeds the largest limit parse_ipv4 tests, 2^32.
        if (value > (uint64_t{1} << 40)) value = uint64_t{1} << 40;
    }
    return value;
}

// #ends-in-a-number-checker
bool ends_in_number(std::string_view s) {
    if (s.empty()) return false;
    if (s.back() == '.') s.remove_suffix(1);
    const size_t dot = s.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? s : s.substr(dot + 1);
    if (last.empty()) return false;
    bool digits = true;
    for (char c : last) digits = digits && is_digit(c);
    // An all-digit label counts even when it is no valid number: "1.09" gives true, so parse_host
    // goes on to parse_ipv4, which fails on the octal "09", and the host is refused.
    if (digits) return true;
    return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
           parse_ipv4_number(last).has_value();
}

// #concept-opaque-host-parser
bool parse_opaque_host(std::string_view input, std::string& out) {
    for (char c : input)
        if (is_forbidden_host_code_point(c)) return false;
    percent_encode_append(out, input, c0_control_set);
    return true;
}

}  // namespace

// #concept-ipv4-parser
std::optional<uint32_t> parse_ipv4(std::string_view input) {
    if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
    uint64_t numbers[4];
    size_t count = 0;
    for (size_t start = 0;;) {
        const size_t dot = input.find('.', start);
        const std::string_view part = input.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (count == 4) return std::nullopt;
        const auto n = parse_ipv4_number(part);
        if (!n) return std::nullopt;
        numbers[count++] = *n;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    for (size_t i = 0; i + 1 < count; ++i)
        if (numbers[i] > 255) return std::nullopt;
    const uint64_t last = numbers[count - 1];
    // The last part fills all the bytes the earlier ones leave. With two parts it must be below
    // 2^24, so "1.2" gives (1 << 24) + 2, which is 1.0.0.2.
    if (last >= uint64_t{1} << (8 * (5 - count))) return std::nullopt;
    uint64_t ipv4 = last;
    for (size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
    return static_cast<uint32_t>(ipv4);
}

// #concept-ipv6-parser
std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view input) {
    std::array<uint16_t, 8> address{};
    int piece = 0;
    int compress = -1;
    size_t p = 0;
    const size_t n = input.size();
    auto at = [&](size_t i) { return i < n ? input[i] : '\0'; };
    const auto eof = [&] { return p >= n; };

    if (at(p) == ':') {
        if (at(p + 1) != ':' || p + 1 >= n) return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (!eof()) {
        // Guards the writes to address: from here on piece is at most 7.
        if (piece == 8) return std::nullopt;
        if (input[p] == ':') {
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        size_t length = 0;
        while (length < 4 && !eof() && is_hex(input[p])) {
            value = value * 16 + hex_value(input[p]);
            ++p;
            ++length;
        }
        if (!eof() && input[p] == '.') {
            if (length == 0) return std::nullopt;
            // The digits just read as hex belong to an embedded IPv4 address, so they are read
            // again as decimal. That address takes two pieces, hence piece may be 6 at most.
            p -= length;
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (!eof()) {
                if (numbers_seen > 0) {
                    if (input[p] == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (eof() || !is_digit(input[p])) return std::nullopt;
                int ipv4_piece = -1;
                while (!eof() && is_digit(input[p])) {
                    const int number = input[p] - '0';
                    if (ipv4_piece == -1)
                        ipv4_piece = number;
                    else if (ipv4_piece == 0)
                        return std::nullopt;
                    else
                        ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                // Two numbers share a piece: 192 and 168 give 192 * 256 + 168 = 0xC0A8. piece
                // moves on after the second and the fourth number.
                address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (!eof() && input[p] == ':') {
            ++p;
            if (eof()) return std::nullopt;
        } else if (!eof()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<uint16_t>(value);
    }
    if (compress != -1) {
        // Moves the pieces after the "::" to the end of the array, last one first, leaving zeros
        // in between. For "::1" compress is 1 and piece is 2, so a single swap exchanges
        // address[7] and address[1].
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

// #concept-ipv4-serializer
void serialize_ipv4(uint32_t address, std::string& out) {
    for (int i = 3; i >= 0; --i) {
        out.append(std::to_string(address >> (8 * i) & 0xFF));
        if (i != 0) out.push_back('.');
    }
}

// #concept-ipv6-serializer
void serialize_ipv6(const std::array<uint16_t, 8>& address, std::string& out) {
    // The first longest run of two or more zero pieces is compressed.
    int compress = -1, best = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j;
    }
    static constexpr char hex[] = "0123456789abcdef";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (i == compress) {
            // A piece written before the run has already added its colon, so one more completes
            // the "::"; at index 0 both are needed.
            out.append(i == 0 ? "::" : ":");
            ignore0 = true;
            continue;
        }
        const uint16_t v = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned d = v >> shift & 15;
            if (d != 0 || started || shift == 0) {
                out.push_back(hex[d]);
                started = true;
            }
        }
        if (i != 7) out.push_back(':');
    }
}

// #concept-domain-to-ascii
bool domain_to_ascii(std::string_view domain, std::string& out) {
    const size_t start = out.size();
    // An ill-formed sequence would decode to U+FFFD, which UTS #46 disallows.
    if (!lower_plain_ascii_domain(domain, out) && (!base::is_valid_utf8(domain) || !icu_to_ascii(domain, out)))
        return false;
    // ICU can map a non-empty domain to nothing, as with a lone soft hyphen (U+00AD).
    if (out.size() == start) return false;
    // Checked on the result, because percent-decoding or mapping can bring such characters in: a
    // full-width percent sign (U+FF05) becomes "%".
    for (size_t i = start; i < out.size(); ++i)
        if (is_forbidden_domain_code_point(out[i])) return false;
    return true;
}

// #concept-host-parser
bool parse_host(std::string_view input, bool is_opaque, std::string& out) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return false;
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return false;
        out.push_back('[');
        serialize_ipv6(*address, out);
        out.push_back(']');
        return true;
    }
    // An empty opaque host passes and writes nothing; the empty host is refused only for the other
    // schemes, on the next line.
    if (is_opaque) return parse_opaque_host(input, out);
    if (input.empty()) return false;

    std::string decoded;
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos) {
        decoded = percent_decode(input);
        domain = decoded;
    }
    const size_t start = out.size();
    if (!domain_to_ascii(domain, out)) return false;
    const std::string_view ascii = std::string_view(out).substr(start);
    if (ends_in_number(ascii)) {
        // ascii is a view into out, so the address has to be parsed before that text is cut off.
        const auto v4 = parse_ipv4(ascii);
        out.resize(start);
        if (!v4) return false;
        serialize_ipv4(*v4, out);
    }
    return true;
}

}  // namespace weburl::detail
