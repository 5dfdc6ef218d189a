/*
 * Creates, serialises and parses the shared sign-in record, holding new and parsed records to the
 * same limits on user id and refresh token. Parsing has two stages: the SAX reader checks shape,
 * types and repeated fields as events arrive, then parse_shared_record checks the version and the
 * text limits. A handler that returns false stops the parse, and ok_ keeps the failure for
 * result().
 */
#include <array>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "shared_signin/clock.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/settings.hpp"

namespace shared_signin {
namespace {

bool is_user_id_byte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_token_byte(unsigned char c) {
    switch (c) {
    case '+':
    case '-':
    case '.':
    case '/':
    case '=':
    case '_':
    case '~': return true;
    default: return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    }
}

bool valid_user_id(std::string_view s) {
    if (s.empty() || s.size() > 64) return false;
    for (unsigned char c : s)
        if (!is_user_id_byte(c)) return false;
    return true;
}

// The length is tested here because has_non_token_byte answers false for an empty text.
bool valid_refresh_token(std::string_view s) { return s.size() >= 16 && s.size() <= 4096 && !has_non_token_byte(s); }

// Reads a record's JSON with the strictness that the DOM parser lacks: it sees every member,
// repeated ones included, and every number as the lexer found it.
class RecordReader : public nlohmann::json_sax<nlohmann::json> {
public:
    // The order doubles as the layout of an array record: element 0 is V, 1 UserId, 2
    // RefreshToken, 3 UpdatedAt. Reordering changes which texts parse, and Unknown must stay last,
    // outside the four slots of seen_.
    enum Field : int { V, UserId, RefreshToken, UpdatedAt, Unknown };

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    // The parser sends integers with a minus sign here and the others to number_unsigned, so a
    // negative updated_at is accepted but a negative v is not.
    bool number_integer(number_integer_t value) override {
        const auto field = begin_value();
        if (field == Unknown) return ok_;
        if (field == V) return ok_ = value >= 0 && value <= 255 && set_v(value);
        if (field == UpdatedAt) return record_.updated_at = value, true;
        return ok_ = false;
    }
    bool number_unsigned(number_unsigned_t value) override {
        const auto field = begin_value();
        if (field == Unknown) return ok_;
        // The range is tested before set_v narrows to uint8_t: unchecked, 257 would become 1 and
        // pass as the accepted version.
        if (field == V) return ok_ = value <= 255 && set_v(static_cast<int64_t>(value));
        if (field == UpdatedAt && value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            record_.updated_at = static_cast<int64_t>(value);
            return true;
        }
        return ok_ = false;
    }
    // No field takes a float: 1.0 for v fails, and so does an integer too large for 64 bits, which
    // the parser delivers as a float.
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t& value) override {
        const auto field = begin_value();
        if (field == Unknown) return ok_;
        if (field == UserId) return record_.user_id = std::move(value), true;
        if (field == RefreshToken) return record_.refresh_token = std::move(value), true;
        return ok_ = false;
    }
    bool binary(binary_t&) override { return ok_ = false; }
    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t& name) override {
        // Names in nested objects are passed over, so a "v" inside an unknown member neither fills
        // nor repeats the field.
        if (depth_ != 1) return true;
        current_ = name == "v"               ? V
                   : name == "user_id"       ? UserId
                   : name == "refresh_token" ? RefreshToken
                   : name == "updated_at"    ? UpdatedAt
                                             : Unknown;
        if (current_ != Unknown) {
            // Only the four known names must be unique; an unknown one may repeat.
            if (seen_[current_]) return ok_ = false;
            seen_[current_] = true;
        }
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return ok_ = false;
    }

    // The record when the text had the right shape (not yet checked against the rules).
    std::optional<SharedRecord> result() const {
        // updated_at is the one optional field: an object may lack it, and an array may stop after
        // three elements.
        if (!ok_ || !finished_ || !seen_[V] || !seen_[UserId] || !seen_[RefreshToken]) return std::nullopt;
        return record_;
    }

private:
    bool set_v(int64_t value) {
        record_.v = static_cast<uint8_t>(value);
        return true;
    }

    // The field that the next value at depth 1 fills; Unknown for skipped values.
    Field begin_value() {
        if (depth_ != 1) return Unknown;
        if (in_array_) {
            // A fifth element fails the record yet returns Unknown, which is why the handlers
            // answer Unknown with ok_ and not with true.
            if (index_ >= 4) {
                ok_ = false;
                return Unknown;
            }
            seen_[index_] = true;
            return static_cast<Field>(index_++);
        }
        return current_;
    }

    bool scalar() {
        if (depth_ == 0) return ok_ = false;  // only an object or an array can be a record
        // Null, booleans and floats are fine as skipped values but end the parse when they would
        // fill a field.
        if (begin_value() != Unknown) return ok_ = false;
        return ok_;
    }

    bool open(bool object) {
        // The outermost container picks the format. A nested one is first counted as a value of
        // the level holding it, so this must run before depth_ goes up.
        if (depth_ == 0) {
            in_array_ = !object;
        } else if (begin_value() != Unknown) {
            return ok_ = false;  // no field holds a container
        }
        if (!ok_) return false;
        ++depth_;
        return true;
    }

    bool close() {
        // Closing a nested container only goes up one level; the record is finished when depth_ is
        // back at 0.
        if (--depth_ == 0) {
            finished_ = true;
            if (in_array_ && index_ < 3) return ok_ = false;
        }
        return true;
    }

    SharedRecord record_{};
    std::array<bool, 4> seen_{};
    int depth_ = 0;
    bool in_array_ = false;
    int index_ = 0;
    Field current_ = Unknown;
    bool ok_ = true;
    bool finished_ = false;
};

}  // namespace

VaultEntryIds vault_entry_ids() { return {std::string(settings::VAULT_SERVICE_ID), "shared"}; }

bool has_non_token_byte(std::string_view bytes) {
    for (unsigned char c : bytes)
        if (!is_token_byte(c)) return true;
    return false;
}

std::optional<SharedRecord> new_shared_record(std::string_view user_id, std::string_view refresh_token) {
    if (!valid_user_id(user_id) || !valid_refresh_token(refresh_token)) return std::nullopt;
    return SharedRecord{1, std::string(user_id), std::string(refresh_token), now_millis()};
}

std::string shared_record_json(const SharedRecord& record) {
    // Valid texts need no escaping; dump() keeps any other text well-formed all the same.
    const auto text = [](const std::string& s) {
        return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    // Joined by hand to fix the member order: a json object would sort the names and put
    // refresh_token first.
    return "{\"v\":" + std::to_string(record.v) + ",\"user_id\":" + text(record.user_id) +
           ",\"refresh_token\":" + text(record.refresh_token) + ",\"updated_at\":" + std::to_string(record.updated_at) +
           "}";
}

std::optional<SharedRecord> parse_shared_record(std::string_view text) {
    // The JSON lexer would skip a byte order mark; a record has only white space around it.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    RecordReader reader;
    // The final true makes the parse strict, so further text after the record fails it.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json, true)) {
        return std::nullopt;
    }
    auto record = reader.result();
    // The reader lets through any v from 0 to 255; only 1 is accepted here.
    if (!record || record->v != 1 || !valid_user_id(record->user_id) || !valid_refresh_token(record->refresh_token)) {
        return std::nullopt;
    }
    return record;
}

}  // namespace shared_signin
