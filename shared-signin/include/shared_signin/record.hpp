// The shared sign-in record and its secret-store entry (freedesktop Secret Service).
// The entry is shared with the platform's other desktop apps: attributes "service" and "username"
// under the generic schema, name not matched, default collection; its password is the record's JSON.
// No locking here: callers store and delete only while holding the device lock.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace shared_signin {

struct SharedRecord {
    uint8_t v = 1;              // always 1
    std::string user_id;        // 1..64 bytes of A-Z a-z 0-9 _ -
    std::string refresh_token;  // 16..4096 bytes of A-Z a-z 0-9 + - . / = _ ~
    int64_t updated_at = 0;     // milliseconds since the Unix epoch; 0 when absent

    friend bool operator==(const SharedRecord&, const SharedRecord&) = default;
};

struct VaultEntryIds {
    std::string service;
    std::string user;
};

// {VAULT_SERVICE_ID, "shared"}.
VaultEntryIds vault_entry_ids();

// True when at least one byte is outside A-Z a-z 0-9 + - . / = _ ~ (false for no bytes).
bool has_non_token_byte(std::string_view bytes);

// {1, user_id, refresh_token, now_millis()} when both meet their rules, else none.
std::optional<SharedRecord> new_shared_record(std::string_view user_id, std::string_view refresh_token);

// Compact JSON: {"v":1,"user_id":"…","refresh_token":"…","updated_at":N}.
std::string shared_record_json(const SharedRecord& record);

// The strict reader of an entry's text: an object (exact names, unknown members skipped but
// validated, a repeated known name fails, "updated_at" optional) or an array of 3 or 4 elements in
// field order; integers only (v 0..255, updated_at int64); only white space around the value.
// Answers the record only when it is also valid; anything else is none.
std::optional<SharedRecord> parse_shared_record(std::string_view text);

}  // namespace shared_signin
