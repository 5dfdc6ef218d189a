// The signed-out-at marker: the text rule against a reference written from its definition, the
// same rule through a real marker file, and the next stamp written over it.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "fuzz_support.hpp"
#include "shared_signin/clock.hpp"
#include "shared_signin/marker.hpp"

namespace {

// Trimmed of Unicode White_Space, then an optional sign and decimal digits within int64.
int64_t reference(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    int32_t first = -1, last = 0;  // the bytes from first to last (exclusive) are not white space
    for (int32_t i = 0; i < n;) {
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) return 0;  // not UTF-8
        if (u_isUWhiteSpace(c)) continue;
        if (first < 0) first = at;
        last = i;
    }
    if (first < 0) return 0;
    std::string_view core = text.substr(size_t(first), size_t(last - first));
    bool negative = false;
    if (core.front() == '+' || core.front() == '-') {
        negative = core.front() == '-';
        core.remove_prefix(1);
    }
    if (core.empty()) return 0;
    int64_t value = 0;
    for (char c : core) {
        if (c < '0' || c > '9') return 0;
        const int digit = c - '0';
        if (__builtin_mul_overflow(value, 10, &value)) return 0;
        if (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value))
            return 0;
    }
    return value;
}

// A private directory for the marker file, removed when the run ends.
struct MarkerDir {
    std::filesystem::path path;
    MarkerDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelto-fuzz-marker-XXXXXX").string();
        if (!mkdtemp(pattern.data())) fuzz::fail("mkdtemp", __FILE__, __LINE__);
        path = pattern;
    }
    ~MarkerDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    const int64_t stamp = shared_signin::parse_signed_out_at(text);
    FUZZ_CHECK(stamp == reference(text));

    static const MarkerDir marker_dir;
    const auto& dir = marker_dir.path;
    {
        std::ofstream file(dir / "signed-out-at", std::ios::binary | std::ios::trunc);
        file.write(text.data(), std::streamsize(text.size()));
        FUZZ_CHECK(file.good());
    }
    FUZZ_CHECK(shared_signin::read_signed_out_at(dir) == stamp);

    const int64_t before = shared_signin::now_millis();
    shared_signin::write_signed_out_at(dir);
    const int64_t next = shared_signin::read_signed_out_at(dir);
    FUZZ_CHECK(next >= before);
    FUZZ_CHECK(stamp == std::numeric_limits<int64_t>::max() ? next == stamp : next > stamp);
    return 0;
}
