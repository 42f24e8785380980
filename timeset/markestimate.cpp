// The on-time mark over several seconds.
#include "timeset/markestimate.h"

void MarkEstimateStart(MarkEstimate* e) { e->count = 0; }

int16_t MarkEstimateAdd(MarkEstimate* e, int16_t seconds, int32_t cycles) {
    if (e->count >= kMarkSeconds) return 0;
    e->begins[e->count++] = cycles - seconds * kTimerCyclesPerSecond;
    return 1;
}

int32_t MarkEstimateMedian(const MarkEstimate* e) {
    if (e->count == 0) return 0;
    // An insertion sort of at most five: smaller than anything cleverer.
    int32_t v[kMarkSeconds];
    for (int16_t i = 0; i < e->count; i++) {
        int32_t x = e->begins[i];
        int16_t j = i;
        for (; j > 0 && v[j - 1] > x; j--) v[j] = v[j - 1];
        v[j] = x;
    }
    const int16_t mid = e->count / 2;
    if (e->count & 1) return v[mid];
    return (v[mid - 1] + v[mid]) / 2;
}
