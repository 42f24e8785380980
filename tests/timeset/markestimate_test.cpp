// The on-time mark as the median over several seconds.
#include "timeset/markestimate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t kSecond = kTimerCyclesPerSecond;

struct Case {
    const char* what;
    std::vector<int32_t> late;  // each OTM's arrival less its whole seconds
    int32_t median;
};

TEST(MarkEstimate, MedianOfTheSecondsTaken) {
    const Case cases[] = {
        {"none", {}, 0},
        {"the first alone", {0}, 0},
        {"two: their mean", {0, 1000}, 500},
        {"two, rounded towards 0", {0, -3}, -1},
        {"three in order", {-200, 0, 300}, 0},
        {"one held up in a buffer", {0, 12000, 10, -5, 3}, 3},
        {"one early", {0, -12000, 10, -5, 3}, 0},
        {"four: the middle two", {40, -10, 20, 1000}, 30},
        {"all late by the same", {7000, 7000, 7000, 7000, 7000}, 7000},
        {"the first was the odd one", {15000, 100, 110, 90, 105}, 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkEstimate e;
        MarkEstimateStart(&e);
        for (size_t k = 0; k < c.late.size(); k++) {
            const int16_t seconds = static_cast<int16_t>(k);
            ASSERT_EQ(MarkEstimateAdd(&e, seconds, seconds * kSecond + c.late[k]), 1);
        }
        EXPECT_EQ(MarkEstimateMedian(&e), c.median);
    }
}

// A second may be skipped (a bad line between): its number counts, not its
// place.
TEST(MarkEstimate, SecondsCountByTheirNumber) {
    MarkEstimate e;
    MarkEstimateStart(&e);
    MarkEstimateAdd(&e, 0, 0);
    MarkEstimateAdd(&e, 2, 2 * kSecond + 50);
    MarkEstimateAdd(&e, 3, 3 * kSecond + 60);
    EXPECT_EQ(MarkEstimateMedian(&e), 50);
}

TEST(MarkEstimate, TakesAtMostItsSeconds) {
    MarkEstimate e;
    MarkEstimateStart(&e);
    for (int16_t k = 0; k < kMarkSeconds; k++) ASSERT_EQ(MarkEstimateAdd(&e, k, k * kSecond), 1);
    EXPECT_EQ(MarkEstimateAdd(&e, kMarkSeconds, kMarkSeconds * kSecond + 99999), 0);
    EXPECT_EQ(e.count, kMarkSeconds);
    EXPECT_EQ(MarkEstimateMedian(&e), 0);
    MarkEstimateStart(&e);
    EXPECT_EQ(e.count, 0);
}

}  // namespace
