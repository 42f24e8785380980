#pragma once
// Where the true time stands against the timer, while the clocks are set:
// what the DOS clock's phase makes of it and the CMOS clock's release
// waits by.
#include <stdint.h>

#include "ticks/timebase.h"

const int32_t kHalfSecond = kTimerCyclesPerSecond / 2;

// The instant `at` lies `base` cycles after the start of the local second
// being set.
struct Anchor {
    Instant at;
    int32_t base;
};

// Cycles from the start of the second being set to `now`.
int32_t Since(const Anchor& anchor, const Instant& now);
// The same for the instant it is now.
int32_t SinceSecond(const Anchor& anchor);

// Waits, interrupts on, until about a millisecond before `target` (cycles
// after the second began), then off to the target itself; returns with them
// off, so that the caller's write, `after` port accesses after the last
// reading's latch, lands on the target. Gives the cycles by which the write
// will land late: code that held the CPU (an interrupt handler, an SMI) can
// take it past the target.
int32_t WaitUntil(const Anchor& anchor, int32_t target, int32_t after);
