// The on-time mark over several seconds.
#include "sources/markestimate.h"

namespace {

// An insertion sort of at most kMarkSeconds: smaller than anything cleverer.
void Sort(int32_t* v, int16_t n) {
    for (int16_t i = 1; i < n; i++) {
        int32_t x = v[i];
        int16_t j = i;
        for (; j > 0 && v[j - 1] > x; j--) v[j] = v[j - 1];
        v[j] = x;
    }
}

}  // namespace

void MarkEstimateStart(MarkEstimate* e) { e->count = 0; }

int16_t MarkEstimateAdd(MarkEstimate* e, int16_t seconds, int32_t cycles, int32_t advance) {
    if (e->count >= kMarkSeconds) return 0;
    e->began[e->count] = cycles - seconds * kTimerCyclesPerSecond + advance;
    e->advance[e->count++] = advance;
    return 1;
}

int32_t MarkEstimateOffset(MarkEstimate* e) {
    const int16_t n = e->count;
    if (n == 0) return 0;
    Sort(e->advance, n);
    int32_t* v = e->began;
    Sort(v, n);
    const int32_t median = v[n / 2];
    int16_t lo = 0, hi = n - 1;
    while (v[lo] < median - kMarkOutlier) lo++;
    while (v[hi] > median + kMarkOutlier) hi--;
    int32_t sum = 0;
    for (int16_t i = lo; i <= hi; i++) sum += v[i];
    // (mid-range + mean) / 2, rounded down.
    return ((v[lo] + v[hi] + 2 * (sum / (hi - lo + 1))) >> 2) - e->advance[n / 2];
}
