/*
 * Turns byte counts into the progress event's percentage and JSON, keeping no state between calls.
 */
#include "update/progress.hpp"

#include <algorithm>
#include <cmath>

namespace kelto::update {

int32_t percent_of(uint64_t received, uint64_t total) {
    if (total == 0) return -1;
    double percent = std::round(double(received) / double(total) * 100.0);
    // Capped before the cast, as received can pass total: 300 of 200 gives 150, hence 100. 199 of
    // 200 already rounds to 100.
    return int32_t(std::min(percent, 100.0));
}

UpdateProgress progress_of(uint64_t received, uint64_t total) { return {received, total, percent_of(received, total)}; }

nlohmann::ordered_json progress_payload(const UpdateProgress& progress) {
    nlohmann::ordered_json payload;
    payload["received"] = progress.received;
    payload["total"] = progress.total;
    payload["percent"] = progress.percent;
    return payload;
}

}  // namespace kelto::update
