// Self-update's page input: the lenient base64 decoder (fast paths included) against a
// byte-at-a-time reference of its rules, into a buffer of exactly the promised bound; and the
// installer name cleaning and kind, against their rules.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "update/base64.hpp"
#include "update/name.hpp"

namespace {

// Each alphabet character adds six bits, and a byte is emitted once eight are pending. "QQ=="
// gives 16 and 16, so bits is 1040 with count 12; shifting right by 4 yields 65, the letter A. The
// first "=" ends the reading, so nothing after it can make the text invalid, while a foreign
// character before it gives none.
std::optional<std::vector<uint8_t>> reference_base64(std::string_view text) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '\t' || c == '\n' || c == '\r' || c == ' ')
            continue;
        else if (c == '=')
            break;
        else
            return std::nullopt;
        // Old bits are not masked off. At most six are pending before this step, so the shift
        // pushes only bits already emitted out of the top.
        bits = bits << 6 | uint32_t(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(uint8_t(bits >> count));
        }
    }
    // Two, four or six leftover bits are dropped without an error: a lone "Q" gives an empty
    // vector, not none.
    return out;
}

bool kept(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// The expected name is the part after the last slash or backslash, filtered by kept and then
// stripped of dots at both ends. For "dir/..My App.exe." that goes through "..MyApp.exe." to
// "MyApp.exe". Filtering comes first because it can bring a dot to the edge, as in " .a".
void check_name(std::string_view filename) {
    const auto cleaned = kelto::update::clean_installer_name(filename);
    std::string expected;
    for (char c :
         filename.substr(filename.find_last_of("/\\") == std::string_view::npos ? 0 : filename.find_last_of("/\\") + 1))
        if (kept(c)) expected += c;
    while (!expected.empty() && expected.front() == '.') expected.erase(0, 1);
    while (!expected.empty() && expected.back() == '.') expected.pop_back();
    // The length is tested after cleaning, so a long path passes if its last part cleans down to
    // the limit or less.
    if (expected.empty() || expected.size() > kelto::update::MAX_NAME_LENGTH) {
        FUZZ_CHECK(!cleaned && cleaned.error() == "bad installer name");
        return;
    }
    FUZZ_CHECK(cleaned && *cleaned == expected);

    // ASCII lowering is enough here, since kept let only ASCII characters through.
    std::string lower = expected;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    using Kind = kelto::update::InstallerKind;
    // Stays empty for any other ending, and installer_kind must then report none as well.
    std::optional<Kind> kind;
    if (lower.ends_with(".exe"))
        kind = Kind::Exe;
    else if (lower.ends_with(".msi"))
        kind = Kind::Msi;
    else if (lower.ends_with(".appimage"))
        kind = Kind::AppImage;
    else if (lower.ends_with(".deb"))
        kind = Kind::Deb;
    FUZZ_CHECK(kelto::update::installer_kind(*cleaned) == kind);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    const auto expected = reference_base64(text);

    const auto decoded = kelto::update::decode_lenient_base64(text);
    FUZZ_CHECK(decoded == expected);

    // The span form writes into exactly the room it asks for: a byte more would be caught.
    const size_t bound = kelto::update::decoded_size_bound(text.size());
    const auto room = std::make_unique<uint8_t[]>(bound);
    const auto written = kelto::update::decode_lenient_base64(text, std::span(room.get(), bound));
    FUZZ_CHECK(written.has_value() == expected.has_value());
    if (written) FUZZ_CHECK(std::vector<uint8_t>(room.get(), room.get() + *written) == *expected);

    check_name(text);
    return 0;
}
