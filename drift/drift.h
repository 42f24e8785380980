#pragma once
// Each clock's rate, learned from the offsets that sets find, and the
// correction that the rate gives between sets. Pure code, in 32-bit
// arithmetic (the real PC has no 64-bit division).
// FIXME: not yet called by the program; the run and /A come next.
#include <stdint.h>

// A true UTC instant: whole seconds since 1 January 1980 00:00:00 and the
// milliseconds into that second (0 to 999).
struct DriftTime {
    uint32_t seconds;
    uint16_t ms;
};
// `seconds` of a time that has not been: no set, no correction yet.
const uint32_t kDriftNever = 0xFFFFFFFFu;

// What the state keeps of one clock.
struct DriftClock {
    DriftTime set;     // true time of the last set; kDriftNever: none yet
    int32_t offsetMs;  // the clock minus the true time, found at that set
                       // before it wrote: positive fast
    int32_t ratePpb;   // learned: what the clock gains a second, in
                       // thousandths of a ppm; positive fast
    uint16_t sets;     // how many rates it rests on; 0: none learned yet
};

const int16_t kDriftCmos = 0;
const int16_t kDriftDos = 1;
const int16_t kDriftClocks = 2;

struct DriftState {
    DriftClock clock[kDriftClocks];  // kDriftCmos, kDriftDos
    DriftTime corrected;             // true time of the last correction
};

// A state of no sets and no correction.
void DriftStateClear(DriftState* state);

// The limits of the rule. A baseline shorter than kDriftMinBaseline teaches
// nothing: a millisecond's error of each offset is then at most 0.14 ppm.
// A rate beyond kDriftMostRate is no crystal: the clock was changed by
// hand or by another program in between. An offset is kept to
// kDriftMostOffsetMs either way (11 days and more: a clock reset to its
// factory date, say).
const uint32_t kDriftMinBaseline = 4 * 3600uL;  // seconds
const int32_t kDriftMostRate = 500000;          // ppb: 500 ppm, 43 s a day
const int32_t kDriftMostOffsetMs = 999999999;
const uint16_t kDriftMostSets = 9999;

// The instant of a date and time (UTC), 1980 to 2069: 1 and `*time`
// written, or 0 for a field out of range.
int16_t DriftTimeOf(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                    int16_t second, int16_t ms, DriftTime* time);
// `time` moved by `ms` (either way), kept within 1980 to 2069.
DriftTime DriftTimeAdd(DriftTime time, int32_t ms);
// 1 when `a` comes before `b`.
int16_t DriftBefore(DriftTime a, DriftTime b);

// The clock was set at true time `at`; it was `offsetMs` off just before
// (clipped to kDriftMostOffsetMs). Learns nothing (the DOS clock: see the
// manual).
void DriftRecordSet(DriftClock* clock, DriftTime at, int32_t offsetMs);

// The same, and learns from it. The clock's own gain since its last set is
// the offset found now plus what corrections since then took off (the
// rate times the span from that set to `corrected`, the last correction,
// when that came after it); over the time since that set, that is the
// rate measured (`*measuredPpb`, 0 unless kDriftLearned). The first rate is
// taken as measured; each later one moves the rate halfway to the new
// measurement, so a constant rate stays put, a first measurement's error
// halves at every set, and a real change is followed to within an eighth
// after three sets. The set is recorded whatever the outcome, so the next
// baseline starts here: the set has put the clock right.
const int16_t kDriftLearned = 0;
const int16_t kDriftFirstSet = 1;       // no set before: nothing to measure against
const int16_t kDriftShortBaseline = 2;  // under kDriftMinBaseline since the last set
const int16_t kDriftBeyondRange = 3;    // beyond kDriftMostRate: not a crystal
const int16_t kDriftSetBeforeLast = 4;  // the last set is later than this one
int16_t DriftLearn(DriftClock* clock, DriftTime corrected, DriftTime at, int32_t offsetMs,
                   int32_t* measuredPpb);

// The correction for a clock that reads `reading` (as a true time: its
// date and time converted to UTC): how far it is off now by its rate since
// its last set or the last correction, whichever came later; positive:
// fast, to be moved back by `*amountMs`. Never more than the rate explains
// for that span. A reading before that instant is a clock set back by hand.
const int16_t kDriftCorrection = 0;
const int16_t kDriftNoRate = -1;       // no rate learned yet (or never set)
const int16_t kDriftClockBehind = -2;  // the last set or correction lies in the clock's future
int16_t DriftCorrection(const DriftClock* clock, DriftTime corrected, DriftTime reading,
                        int32_t* amountMs);

// After a clock that read `reading` was moved by DriftCorrection's amount:
// the true time then is the state's last correction.
void DriftCorrected(DriftState* state, DriftTime reading, int32_t amountMs);

// The console's lines, without a line end. `clock` kDriftCmos or
// kDriftDos; the amount to the millisecond, "fast", "slow", or "off" for
// none:
//   "DOS clock was 2.345 s slow"   the offset a set found
//   "CMOS clock 30.123 s fast, corrected"
// Each returns the length kept in `out` (always NUL-terminated).
uint16_t DriftOffsetLine(char* out, uint16_t size, int16_t clock, int32_t offsetMs);
uint16_t DriftCorrectionLine(char* out, uint16_t size, int16_t clock, int32_t amountMs);
