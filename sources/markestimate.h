#pragma once
// The on-time mark taken over several seconds of NIST's code instead of one.
// Each "#" OTM is sent its line's stated advance early, so its arrival, less
// the whole seconds since the first one's, plus that advance, is when the
// first OTM's second began as seen here: late by the delay out and that
// character's jitter. Of those within kMarkOutlier of their median (a
// character held up in a modem's buffer moves nothing), the mean of their
// mid-range and their mean, less the median of the advances (each the
// service's measure of the delay out), stands for the second's start. The
// mid-range suits a jitter with hard bounds, the mean one that tails off; a
// line that keeps the characters' order gives one between, and their
// average did better on it than either (see the bench).
//
// Instants are in cycles of the 8254's 1,193,180 Hz clock after the first
// OTM's arrival.
#include <stdint.h>

#include "ticks/timebase.h"

// Seconds taken at most: ACTS's 20 seconds leave about 14 "#" seconds after
// its header and the three echoes it measures by, so the reception limit
// ends the estimate; each second more was measured to narrow it.
const int16_t kMarkSeconds = 16;
const int32_t kMarkOutlier = 29830;  // 25 ms: three characters at 1200 bit/s

struct MarkEstimate {
    int16_t count;
    int32_t began[kMarkSeconds];    // arrival - whole seconds + advance
    int32_t advance[kMarkSeconds];  // the advance each OTM states, in cycles
};

void MarkEstimateStart(MarkEstimate* e);

// One trusted OTM, `seconds` whole seconds after the first one's (0 for the
// first; under 30, as a reception's limit keeps them), arriving `cycles`
// after the first, sent `advance` cycles early. 0 when the estimate is full
// (nothing taken), 1 otherwise.
int16_t MarkEstimateAdd(MarkEstimate* e, int16_t seconds, int32_t cycles, int32_t advance);

// When the first OTM's second is taken to begin, in cycles after its
// arrival; 0 when none was taken. A median is the upper of the middle two
// for an even count. Sorts what was taken.
int32_t MarkEstimateOffset(MarkEstimate* e);
