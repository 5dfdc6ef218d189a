/*
 * Checks how the bridge accepts a call from a page, from its request headers to its body.
 * Transport and body type checks give back nothing when the request passes, and otherwise a status
 * and a text that are compared literally. Body reading fills a string that the caller reuses
 * between calls, so the tests pass the same buffer again and look at its content, its spare
 * capacity and the size limit. A separate rule decides when the countdown for giving back a large
 * buffer starts, and a last check tells local origins from others.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <gio/gunixinputstream.h>

#include <memory>
#include <string>

#include "bridge.hpp"
#include "framework/schemes.hpp"
#include "json_fast.hpp"

namespace {

// The checks run in the order method, key, origin, and the first failure decides: a wrong key
// without an origin reports the key. The origin only has to be present, so the text "null" passes,
// while a null pointer stands for an absent header.
TEST(BridgeTransport, Table) {
    const std::string key = "k3y";
    struct Case {
        const char* method;
        const char* key;
        const char* origin;
        int status;  // 0: passes
        const char* text;
    } cases[] = {
        {"POST", "k3y", "https://a.example", 0, ""},
        {"POST", "k3y", "null", 0, ""},
        {"GET", "k3y", "https://a.example", 405, "method not allowed"},
        {"post", "k3y", "https://a.example", 405, "method not allowed"},
        {nullptr, "k3y", "https://a.example", 405, "method not allowed"},
        {"POST", "k3Y", "https://a.example", 403, "invalid invoke key"},
        {"POST", "k3y ", "https://a.example", 403, "invalid invoke key"},
        {"POST", "", "https://a.example", 403, "invalid invoke key"},
        {"POST", nullptr, "https://a.example", 403, "invalid invoke key"},
        {"POST", "k3y", nullptr, 403, "missing origin"},
        {"POST", "bad", nullptr, 403, "invalid invoke key"},
    };
    for (const auto& c : cases) {
        auto refusal = fw::check_transport(c.method, c.key, c.origin, key);
        // Absent values are replaced by a label, because building a std::string from a null
        // pointer is undefined.
        std::string where = std::string(c.method ? c.method : "(none)") + " " + (c.key ? c.key : "(none)") + " " +
                            (c.origin ? c.origin : "(none)");
        if (c.status == 0) {
            EXPECT_FALSE(refusal) << where;
            continue;
        }
        ASSERT_TRUE(refusal) << where;
        EXPECT_EQ(refusal->status, c.status) << where;
        EXPECT_EQ(refusal->text, c.text) << where;
    }
}

// The media types as the engine reports them without parameters: only the page API's two pass.
TEST(BridgeTransport, BodyTypes) {
    // Types are compared whole and without regard to case, so "application/jsonx" is refused. An
    // absent type and an empty one are both refused, but with different texts.
    const struct {
        const char* type;
        const char* text;  // nullptr: passes
    } cases[] = {
        {"application/json", nullptr},
        {"application/octet-stream", nullptr},
        {"Application/JSON", nullptr},
        {nullptr, "invalid request body: no content type"},
        {"", "invalid request body: unsupported content type "},
        {"text/plain", "invalid request body: unsupported content type text/plain"},
        {"multipart/form-data", "invalid request body: unsupported content type multipart/form-data"},
        {"application/x-www-form-urlencoded",
         "invalid request body: unsupported content type application/x-www-form-urlencoded"},
        {"application/jsonx", "invalid request body: unsupported content type application/jsonx"},
    };
    for (const auto& c : cases) {
        auto refusal = fw::check_body_type(c.type);
        const char* where = c.type ? c.type : "(none)";
        if (!c.text) {
            EXPECT_FALSE(refusal) << where;
            continue;
        }
        ASSERT_TRUE(refusal) << where;
        EXPECT_EQ(refusal->status, 400) << where;
        EXPECT_EQ(refusal->text, c.text) << where;
    }
}

struct Unref {
    void operator()(GInputStream* s) const { g_object_unref(s); }
};
using Stream = std::unique_ptr<GInputStream, Unref>;

// The stream owns a copy of the text and releases it with g_free, so it does not depend on the
// lifetime of the argument.
Stream memory_stream(const std::string& text) {
    return Stream(
        g_memory_input_stream_new_from_data(g_memdup2(text.data(), text.size()), gssize(text.size()), g_free));
}

std::string text_of(size_t size) {
    std::string text(size, '\0');
    // The pattern repeats every 23 bytes, from 'a' to 'w'. As 65536 leaves a remainder of 9 when
    // divided by 23, a block misplaced by 64 KiB would show up in the comparison.
    for (size_t i = 0; i < size; ++i) text[i] = char('a' + i % 23);
    return text;
}

TEST(BridgeBody, ReadsWholeBodiesWithRoomForTheReader) {
    // Announced lengths: none, right, too small, too large.
    constexpr size_t KIB64 = size_t{64} * 1024;
    const size_t sizes[] = {0, 10, KIB64 - 1, KIB64, KIB64 + 1, (size_t{3} << 20) + 7};
    // The buffer starts with text and is carried through every round, so each read must replace
    // what was there and not append to it.
    std::string body = "left over from an earlier call";
    for (size_t size : sizes) {
        const std::string text = text_of(size);
        // The announced length is only a hint: a wrong one must change neither the result nor the
        // padding that the reader needs behind the body.
        for (size_t expected : {size_t(0), size, size / 2, 2 * size + 1}) {
            auto stream = memory_stream(text);
            ASSERT_TRUE(fw::read_body(stream.get(), expected, body)) << size << " " << expected;
            EXPECT_EQ(body, text) << size << " " << expected;
            EXPECT_GE(body.capacity() - body.size(), fw::FAST_READ_PADDING) << size << " " << expected;
        }
    }
    // A missing stream counts as an empty body and succeeds, and it still clears what the buffer
    // held.
    ASSERT_TRUE(fw::read_body(nullptr, 0, body));
    EXPECT_EQ(body, "");
}

TEST(BridgeBody, SmallCallsNeverPutTheGiveBackOff) {
    constexpr size_t KEPT = fw::KEPT_BYTES;
    // KEPT itself is not large; one byte more is. With a capacity of 8 * KEPT, a 10-byte body
    // starts the count only if none is running. If it restarted a running one, steady small calls
    // could hold the large buffer indefinitely.
    struct Case {
        size_t body;
        size_t capacity;
        bool counting;
        bool starts;
    } cases[] = {
        {KEPT + 1, KEPT + 1, false, true},  // a large body starts the count
        {KEPT + 1, 8 * KEPT, true, true},   // and starts it again
        {10, 8 * KEPT, true, false},        // a small one after it leaves the count running
        {0, 8 * KEPT, true, false},        {10, 8 * KEPT, false, true},  // a large buffer without a count gets one
        {KEPT, KEPT, false, false},                                      // nothing large is kept
        {10, 100, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fw::starts_give_back(c.body, c.capacity, c.counting), c.starts)
            << c.body << " " << c.capacity << " " << c.counting;
}

TEST(BridgeBody, LimitAndErrors) {
    std::string body;
    // The limit is inclusive, whether or not the length was announced.
    for (size_t expected : {size_t(0), fw::MAX_BODY_BYTES}) {
        auto whole = memory_stream(text_of(fw::MAX_BODY_BYTES));
        ASSERT_TRUE(fw::read_body(whole.get(), expected, body));
        EXPECT_EQ(body.size(), fw::MAX_BODY_BYTES);
    }
    // One byte too many is refused even when no length was announced, so the bytes actually read
    // are counted too.
    for (size_t expected : {size_t(0), fw::MAX_BODY_BYTES + 1}) {
        auto over = memory_stream(text_of(fw::MAX_BODY_BYTES + 1));
        auto read = fw::read_body(over.get(), expected, body);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), "request body too large");
    }
    // A directory can be opened, but reading from it fails, which gives a genuine read error. TRUE
    // lets the stream close the descriptor.
    Stream broken(g_unix_input_stream_new(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC), TRUE));
    auto read = fw::read_body(broken.get(), 0, body);
    ASSERT_FALSE(read);
    // Only the prefix is fixed, since the rest comes from the system's own error text.
    EXPECT_TRUE(read.error().starts_with("invalid request body: ")) << read.error();
}

TEST(BridgeTransport, LocalOrigins) {
    EXPECT_TRUE(fw::is_local_origin("wvapp://localhost"));
    EXPECT_FALSE(fw::is_local_origin("https://wvapp.example"));
    // The scheme must match in full, so one that merely begins with the local name is foreign, as
    // is a host that contains it.
    EXPECT_FALSE(fw::is_local_origin("wvappx://localhost"));
    EXPECT_FALSE(fw::is_local_origin("null"));
    EXPECT_FALSE(fw::is_local_origin(""));
}

}  // namespace
