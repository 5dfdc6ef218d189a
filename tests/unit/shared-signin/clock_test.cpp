// The millisecond clock.
#include <gtest/gtest.h>

#include <chrono>

#include "shared_signin/clock.hpp"

using namespace shared_signin;

TEST(Clock, NowMillisIsWallClock) {
    const auto expected = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    EXPECT_NEAR(static_cast<double>(now_millis()), static_cast<double>(expected), 1000.0);
}
