// The shared record: its rules, its JSON text and the strict reader.
#include <gtest/gtest.h>

#include <vector>

#include "kelto/build_settings.hpp"
#include "shared_signin/clock.hpp"
#include "shared_signin/record.hpp"

using namespace shared_signin;

namespace {
// Exactly the minimum token length: the rules below refuse 15 characters.
const std::string T16 = "abcdefghijklmnop";
}

TEST(Record, TokenBytes) {
    // An empty string has no bad byte, so this check says nothing about length. The length rules
    // show up in new_shared_record.
    EXPECT_FALSE(has_non_token_byte(""));
    EXPECT_FALSE(has_non_token_byte("AZaz09+-./=_~"));
    // The NUL is built with a count because a literal "\0" would convert to an empty string, which
    // passes the check. "\xC3\xA9" is one accented letter in UTF-8, and bytes outside ASCII are
    // refused.
    for (const std::string& bad : std::vector<std::string>{" ", ",", "\xC3\xA9", std::string(1, '\0'), "a!", "\x7f"}) {
        EXPECT_TRUE(has_non_token_byte(bad)) << bad;
    }
}

TEST(Record, NewRecordRules) {
    // A user id has 1 to 64 characters out of letters, digits, '-' and '_', so the '.' that tokens
    // allow is refused there. A token has 16 to 4096 bytes. Both edges are tried from each side,
    // as with 4096 and 4097.
    const struct {
        std::string user, token;
        bool ok;
    } cases[] = {
        {"u", T16, true},
        {std::string(64, 'u'), T16, true},
        {"A-z_09", "+-./=_~abcdefghij", true},
        {"u", std::string(4096, 't'), true},
        {std::string(65, 'u'), T16, false},
        {"", T16, false},
        {"a.b", T16, false},
        {"a b", T16, false},
        {"u", std::string(15, 't'), false},
        {"u", std::string(4097, 't'), false},
        {"u", T16 + " ", false},
        {"u", T16 + ",", false},
        {"u", T16 + "\xC3\xA9", false},
    };
    for (const auto& c : cases) {
        // Reading the clock before and after brackets updated_at, so the test needs no fixed time.
        const int64_t before = now_millis();
        const auto record = new_shared_record(c.user, c.token);
        ASSERT_EQ(record.has_value(), c.ok) << c.user << " / " << c.token;
        if (!record) continue;
        EXPECT_EQ(record->v, 1);
        EXPECT_EQ(record->user_id, c.user);
        EXPECT_EQ(record->refresh_token, c.token);
        EXPECT_GE(record->updated_at, before);
        EXPECT_LE(record->updated_at, now_millis());
    }
}

TEST(Record, JsonTextAndBack) {
    const SharedRecord record{1, "user-1", T16, 1700000000123};
    const std::string text = shared_record_json(record);
    // The text is compared byte for byte, which fixes the member order and the absence of spaces
    // as part of the stored format.
    EXPECT_EQ(text, R"({"v":1,"user_id":"user-1","refresh_token":"abcdefghijklmnop","updated_at":1700000000123})");
    EXPECT_EQ(parse_shared_record(text), record);
    EXPECT_EQ(shared_record_json({1, "u", T16, -5}),
              R"({"v":1,"user_id":"u","refresh_token":"abcdefghijklmnop","updated_at":-5})");
}

TEST(Record, Reader) {
    // The token with its JSON quotes, ready to be spliced between the raw string pieces below.
    const std::string t = "\"" + T16 + "\"";
    const struct {
        std::string text;
        // Zero is what an accepted record gets when the field is absent; null, a string or 1.0
        // refuses the whole record instead. The 64-bit limits are read exactly, and
        // 9223372036854775808, one past the top, is refused rather than wrapped. A repeated known
        // member refuses the record, while a repeated unknown one is ignored. Unknown values must
        // still be valid JSON, so "tru" fails. The array form goes by position: version, user id,
        // token and an optional time, so a fifth element fails.
        std::optional<int64_t> updated_at;  // none: no record
    } cases[] = {
        // object form
        {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"updated_at":7})", 7},
        {R"({"refresh_token":)" + t + R"(,"user_id":"u","v":1})", 0},
        {" \t\r\n{\"v\":1,\"user_id\":\"u\",\"refresh_token\":" + t + "}\n\n", 0},
        {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"x":{"a":[1,2.5,null,{"v":"no"}]},"y":null})", 0},
        {R"({"v":1,"user_id":"\u0075","refresh_token":)" + t + "}", 0},
        {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"updated_at":-9223372036854775808})",
         std::numeric_limits<int64_t>::min()},
        {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"updated_at":9223372036854775807})",
         std::numeric_limits<int64_t>::max()},
        {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"updated_at":9223372036854775808})", std::nullopt},
        {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"updated_at":1.0})", std::nullopt},
        {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"updated_at":null})", std::nullopt},
        {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"updated_at":"7"})", std::nullopt},
        {R"({"v":2,"user_id":"u","refresh_token":)" + t + "}", std::nullopt},
        {R"({"v":1.0,"user_id":"u","refresh_token":)" + t + "}", std::nullopt},
        {R"({"v":1e0,"user_id":"u","refresh_token":)" + t + "}", std::nullopt},
        {R"({"v":"1","user_id":"u","refresh_token":)" + t + "}", std::nullopt},
        {R"({"v":256,"user_id":"u","refresh_token":)" + t + "}", std::nullopt},
        {R"({"v":-1,"user_id":"u","refresh_token":)" + t + "}", std::nullopt},
        {R"({"v":[1],"user_id":"u","refresh_token":)" + t + "}", std::nullopt},
        {R"({"v":1,"v":1,"user_id":"u","refresh_token":)" + t + "}", std::nullopt},
        {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"updated_at":1,"updated_at":1})", std::nullopt},
        {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"x":1,"x":2})", 0},
        {R"({"user_id":"u","refresh_token":)" + t + "}", std::nullopt},
        {R"({"v":1,"refresh_token":)" + t + "}", std::nullopt},
        {R"({"v":1,"user_id":"u"})", std::nullopt},
        {R"({"v":1,"user_id":null,"refresh_token":)" + t + "}", std::nullopt},
        {R"({"v":1,"user_id":"u.x","refresh_token":)" + t + "}", std::nullopt},
        {R"({"v":1,"user_id":"u","refresh_token":"short"})", std::nullopt},
        {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"x":})", std::nullopt},
        {R"({"v":1,"user_id":"u","refresh_token":)" + t + R"(,"x":tru})", std::nullopt},
        {R"({"v":1,"user_id":"u","refresh_token":)" + t + "} x", std::nullopt},
        {R"({"v":1,"user_id":"u","refresh_token":)" + t + "}{}", std::nullopt},
        {"\xEF\xBB\xBF{\"v\":1,\"user_id\":\"u\",\"refresh_token\":" + t + "}", std::nullopt},
        // array form
        {"[1,\"u\"," + t + "]", 0},
        {"[1,\"u\"," + t + ",42]", 42},
        {"[1,\"u\"]", std::nullopt},
        {"[1,\"u\"," + t + ",42,0]", std::nullopt},
        {"[1,\"u\"," + t + ",[42]]", std::nullopt},
        {"[\"u\",1," + t + "]", std::nullopt},
        // other values
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"null", std::nullopt},
        {"1", std::nullopt},
        {"\"x\"", std::nullopt},
        {"{}", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto record = parse_shared_record(c.text);
        // Both sides have to agree on whether there is a record, so an accepted bad text fails
        // just like a refused good one.
        ASSERT_EQ(record.has_value(), c.updated_at.has_value()) << c.text;
        if (!record) continue;
        EXPECT_EQ(record->user_id, "u");
        EXPECT_EQ(record->refresh_token, T16);
        EXPECT_EQ(record->updated_at, *c.updated_at);
    }
}

TEST(Record, ReaderSurvivesDeepNesting) {
    // A reader that recursed once per bracket would need 100,000 stack frames and could overflow.
    // The value sits in an unknown member ahead of the required ones, so the reader has to get
    // through all of it to find them.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string text = "{\"x\":" + deep + ",\"v\":1,\"user_id\":\"u\",\"refresh_token\":\"" + T16 + "\"}";
    EXPECT_TRUE(parse_shared_record(text).has_value());
}

TEST(Record, EntryIds) {
    const auto ids = vault_entry_ids();
    EXPECT_EQ(ids.service, kelto::settings::VAULT_SERVICE_ID);
    // The secret-tool helpers in service.cpp search for "username shared", so this name and theirs
    // must change together.
    EXPECT_EQ(ids.user, "shared");
}
