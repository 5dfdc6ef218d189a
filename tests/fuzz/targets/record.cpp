// The shared record reader (object and array forms): a record it accepts is valid, agrees with
// what a plain JSON reader sees in the same text, and survives writing and reading again.
#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "shared_signin/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    const auto record = shared_signin::parse_shared_record(text);
    if (!record) return 0;

    FUZZ_CHECK(record->v == 1);
    FUZZ_CHECK(shared_signin::new_shared_record(record->user_id, record->refresh_token).has_value());

    const auto json = nlohmann::json::parse(text, nullptr, false);
    FUZZ_CHECK(!json.is_discarded());
    if (json.is_object()) {
        FUZZ_CHECK(json.at("v") == 1);
        FUZZ_CHECK(json.at("user_id") == record->user_id);
        FUZZ_CHECK(json.at("refresh_token") == record->refresh_token);
        FUZZ_CHECK(json.contains("updated_at") ? json.at("updated_at") == record->updated_at : record->updated_at == 0);
    } else {
        FUZZ_CHECK(json.is_array() && (json.size() == 3 || json.size() == 4));
        FUZZ_CHECK(json[0] == 1 && json[1] == record->user_id && json[2] == record->refresh_token);
        FUZZ_CHECK(json.size() == 4 ? json[3] == record->updated_at : record->updated_at == 0);
    }

    const std::string written = shared_signin::shared_record_json(*record);
    FUZZ_CHECK(written.find_first_of(" \t\r\n") == std::string::npos);
    FUZZ_CHECK(shared_signin::parse_shared_record(written) == record);
    return 0;
}
