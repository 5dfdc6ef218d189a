// The millisecond wall clock of every stamp.
#pragma once
#include <cstdint>

namespace shared_signin {

// Milliseconds since the Unix epoch by the wall clock; 0 when the clock stands before the epoch.
int64_t now_millis();

}  // namespace shared_signin
