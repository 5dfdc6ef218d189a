// The payload of the download progress event.
#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace kelto::update {

inline constexpr std::string_view PROGRESS_EVENT = "kelto://update-progress";

struct UpdateProgress {
    uint64_t received = 0;
    uint64_t total = 0;    // 0: not given
    int32_t percent = -1;  // -1 when total is 0
};

// Whole percent of total received, rounded half away from zero, at most 100; -1 for total 0.
int32_t percent_of(uint64_t received, uint64_t total);

UpdateProgress progress_of(uint64_t received, uint64_t total);

// Keys in the order received, total, percent.
nlohmann::ordered_json progress_payload(const UpdateProgress& progress);

}  // namespace kelto::update
