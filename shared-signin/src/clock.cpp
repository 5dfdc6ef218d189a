#include "shared_signin/clock.hpp"

#include <chrono>

namespace shared_signin {

int64_t now_millis() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

}  // namespace shared_signin
