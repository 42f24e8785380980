#pragma once
// The on-time mark taken over several seconds of NIST's code instead of one:
// each trusted OTM's arrival, less the whole seconds since the first one's,
// is an estimate of the instant the first OTM's second began, and their
// median stands for it. A character held up on the line or in a modem's
// buffer moves one estimate, not the median.
//
// Instants are in cycles of the 8254's 1,193,180 Hz clock after the first
// OTM's arrival, as a sub-tick reading of the timer gives them.
#include <stdint.h>

// Seconds taken at most; reception takes fewer when its time runs short.
const int16_t kMarkSeconds = 5;
const int32_t kTimerCyclesPerSecond = 1193180;

struct MarkEstimate {
    int16_t count;
    int32_t begins[kMarkSeconds];  // each second's estimate of the first's start
    int32_t firstAt;               // the first OTM's stamp, for whoever feeds it
};

void MarkEstimateStart(MarkEstimate* e);

// One trusted OTM, `seconds` whole seconds after the first one's (0 for the
// first; under 30, as a reception's limit keeps them), arriving `cycles`
// after the first. 0 when the estimate is full
// (nothing taken), 1 otherwise.
int16_t MarkEstimateAdd(MarkEstimate* e, int16_t seconds, int32_t cycles);

// The median of the estimates taken (the mean of the middle two for an even
// count, rounded towards 0), in cycles after the first OTM's arrival: when the first OTM's
// second is taken to begin. 0 when none was taken.
int32_t MarkEstimateMedian(const MarkEstimate* e);
