// The on-time mark over several seconds: of the arrivals plus their stated
// advances, the mean of their mid-range and their mean, less the median
// advance.
#include "sources/markestimate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t kSecond = kTimerCyclesPerSecond;
constexpr int32_t kMs = kSecond / 1000;  // 1193 cycles

struct Case {
    const char* what;
    std::vector<int32_t> late;     // each OTM's arrival less its whole seconds
    std::vector<int32_t> advance;  // each line's stated advance; 0 when shorter
    int32_t offset;
};

TEST(MarkEstimate, MidRangeAndMeanLessTheMedianAdvance) {
    const Case cases[] = {
        {"none", {}, {}, 0},
        {"the first alone", {0}, {40 * kMs}, 0},
        {"two: their mean", {0, 1000}, {}, 500},
        {"between the mid-range (500) and the mean (820)", {0, 9000, -8000, 100, 3000}, {}, 660},
        {"not the median", {0, 100, 200, 9000}, {}, (4500 + 2325) / 2},
        {"each sent its own advance early", {0, -2000, 2000}, {45000, 47000, 43000}, 0},
        {"the advance's median, not its mean",
         {0, 0, 0, 0, 0},
         {40000, 40000, 40000, 40000, 50000},
         (45000 + 42000) / 2 - 40000},
        {"one held up in a buffer is left out",
         {0, 12000, 40 * kMs, -5000, 3},
         {},
         (3500 + 1750) / 2},
        {"one early is left out", {0, 2000, -40 * kMs, 4000, 3}, {}, (2000 + 1500) / 2},
        {"all late by the same", {7000, 7000, 7000, 7000}, {}, 7000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkEstimate e;
        MarkEstimateStart(&e);
        for (size_t k = 0; k < c.late.size(); k++) {
            const int16_t seconds = static_cast<int16_t>(k);
            const int32_t advance = k < c.advance.size() ? c.advance[k] : 0;
            ASSERT_EQ(MarkEstimateAdd(&e, seconds, seconds * kSecond + c.late[k], advance), 1);
        }
        EXPECT_EQ(MarkEstimateOffset(&e), c.offset);
    }
}

// A second may be skipped (a bad line between): its number counts, not its
// place.
TEST(MarkEstimate, SecondsCountByTheirNumber) {
    MarkEstimate e;
    MarkEstimateStart(&e);
    MarkEstimateAdd(&e, 0, 0, 0);
    MarkEstimateAdd(&e, 2, 2 * kSecond + 50, 0);
    MarkEstimateAdd(&e, 3, 3 * kSecond + 60, 0);
    EXPECT_EQ(MarkEstimateOffset(&e), (30 + 36) / 2);
}

TEST(MarkEstimate, TakesAtMostItsSeconds) {
    MarkEstimate e;
    MarkEstimateStart(&e);
    for (int16_t k = 0; k < kMarkSeconds; k++) ASSERT_EQ(MarkEstimateAdd(&e, k, k * kSecond, 0), 1);
    EXPECT_EQ(MarkEstimateAdd(&e, kMarkSeconds, kMarkSeconds * kSecond + 99999, 0), 0);
    EXPECT_EQ(e.count, kMarkSeconds);
    EXPECT_EQ(MarkEstimateOffset(&e), 0);
    MarkEstimateStart(&e);
    EXPECT_EQ(e.count, 0);
}

}  // namespace
