// Percent-encoding and -decoding by the WHATWG URL Standard.
#pragma once
#include <string>
#include <string_view>

namespace weburl {

// A set of bytes to percent-encode. Bytes from 0x7F up are always in every set, so
// encoding UTF-8 text byte by byte gives the standard's "UTF-8 percent-encode".
class EncodeSet {
public:
    constexpr EncodeSet() {
        for (int b = 0x7F; b < 256; ++b) in_[b] = true;
    }

    constexpr bool contains(unsigned char byte) const { return in_[byte]; }
    constexpr bool contains(char c) const { return contains(static_cast<unsigned char>(c)); }

    // This set plus the given ASCII characters.
    constexpr EncodeSet with(std::string_view chars) const {
        EncodeSet s = *this;
        for (char c : chars) s.in_[static_cast<unsigned char>(c)] = true;
        return s;
    }

    static constexpr EncodeSet c0_controls() {
        EncodeSet s;
        for (int b = 0; b < 0x20; ++b) s.in_[b] = true;
        return s;
    }

private:
    bool in_[256] = {};  // a table: this is looked up for every byte of every URL
};

inline constexpr EncodeSet c0_control_set = EncodeSet::c0_controls();
inline constexpr EncodeSet fragment_set = c0_control_set.with(" \"<>`");
inline constexpr EncodeSet query_set = c0_control_set.with(" \"#<>");
inline constexpr EncodeSet special_query_set = query_set.with("'");
inline constexpr EncodeSet path_set = query_set.with("?^`{}");
inline constexpr EncodeSet userinfo_set = path_set.with("/:;=@[\\]|");
inline constexpr EncodeSet component_set = userinfo_set.with("$%&+,");
inline constexpr EncodeSet form_urlencoded_set = component_set.with("!'()~");

// Appends input to out, each byte in set written as "%XX" (upper-case hex). With
// space_as_plus, a space becomes "+" (the form-urlencoded serialiser's rule).
void percent_encode_append(std::string& out, std::string_view input, const EncodeSet& set, bool space_as_plus = false);

std::string percent_encode(std::string_view input, const EncodeSet& set, bool space_as_plus = false);

// Replaces every "%XX" (two hex digits, either case) by its byte; any other "%" stays.
// The result is bytes: it need not be valid UTF-8.
std::string percent_decode(std::string_view input);

}  // namespace weburl
