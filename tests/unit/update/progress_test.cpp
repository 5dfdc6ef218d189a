// Download progress and its payload.
#include <gtest/gtest.h>

#include "update/progress.hpp"

namespace {

using namespace kelto::update;

TEST(Progress, Percent) {
    struct Case {
        uint64_t received, total;
        int32_t percent;
    };
    // Halves round up: 1 of 8 is 12.5 and gives 13, where rounding to even would give 12. Likewise
    // 1 of 200 is 0.5 and gives 1, but 1 of 201 falls just short and gives 0. A total of 0 means
    // no percentage, -1, and more received than expected stays at 100. The last row would overflow
    // 64 bits if received were simply multiplied by 100.
    for (auto [received, total, percent] : std::vector<Case>{{1, 8, 13},
                                                             {3, 8, 38},
                                                             {5, 4, 100},
                                                             {0, 0, -1},
                                                             {7, 0, -1},
                                                             {0, 5, 0},
                                                             {1, 200, 1},
                                                             {1, 201, 0},
                                                             {1, 3, 33},
                                                             {2, 3, 67},
                                                             {8, 8, 100},
                                                             {UINT64_MAX, 1, 100}}) {
        EXPECT_EQ(percent_of(received, total), percent) << received << "/" << total;
    }
}

TEST(Progress, PayloadKeepsKeyOrder) {
    // Comparing the dumped text, not the parsed values, is what pins the order of the keys.
    EXPECT_EQ(progress_payload(progress_of(1, 8)).dump(), R"({"received":1,"total":8,"percent":13})");
    EXPECT_EQ(progress_payload(progress_of(5, 0)).dump(), R"({"received":5,"total":0,"percent":-1})");
}

}  // namespace
