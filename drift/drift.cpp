// The rates of the clocks and their correction.
#include "drift/drift.h"

#include "config/calendar.h"
#include "drift/drifttext.h"
#include "platform/crt.h"

namespace {

// The last second of the calendar's last day.
constexpr uint32_t kLastSecond = static_cast<uint32_t>(kLastDay + 1) * kSecondsPerDay - 1;
constexpr uint32_t kPpbPerUnit = 1000000;  // ppb in a ms per second: 1 ms/s = 10^6 ppb

// a * b / c rounded to the nearest, for c > 0 and a quotient that fits 32
// bits: the product in two halves and a long division, in 32-bit
// arithmetic.
uint32_t Scale(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t ll = (a & 0xFFFF) * (b & 0xFFFF);
    const uint32_t lh = (a & 0xFFFF) * (b >> 16);
    const uint32_t hl = (a >> 16) * (b & 0xFFFF);
    const uint32_t mid = (ll >> 16) + (lh & 0xFFFF) + (hl & 0xFFFF);
    uint32_t lo = (mid << 16) | (ll & 0xFFFF);
    uint32_t hi = (a >> 16) * (b >> 16) + (lh >> 16) + (hl >> 16) + (mid >> 16);
    const uint32_t half = c / 2;
    lo += half;
    if (lo < half) hi++;
    uint32_t quotient = 0;
    uint32_t rest = 0;
    for (int16_t bit = 0; bit < 64; bit++) {
        // The rest is below c before the shift, so below 2c after it: one
        // subtraction brings it back, the carry standing for its 33rd bit.
        const bool carry = (rest >> 31) != 0;
        rest = (rest << 1) | (hi >> 31);
        hi = (hi << 1) | (lo >> 31);
        lo <<= 1;
        quotient <<= 1;
        if (carry || rest >= c) {
            rest -= c;
            quotient |= 1;
        }
    }
    return quotient;
}

uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : v; }

int32_t Signed(uint32_t magnitude, bool negative) {
    return negative ? -static_cast<int32_t>(magnitude) : static_cast<int32_t>(magnitude);
}

// `value` * b / c with its sign.
int32_t ScaleSigned(int32_t value, uint32_t b, uint32_t c) {
    return Signed(Scale(Magnitude(value), b, c), value < 0);
}

// Whole seconds from `a` to a later `b`, rounded.
uint32_t SecondsBetween(DriftTime a, DriftTime b) {
    uint32_t span = b.seconds - a.seconds;
    int16_t ms = static_cast<int16_t>(b.ms - a.ms);
    if (ms >= 500) span++;
    if (ms <= -500) span--;
    return span;
}

int32_t Clip(int32_t v, int32_t most) { return v > most ? most : v < -most ? -most : v; }

}  // namespace

void DriftStateClear(DriftState* state) {
    FillBytes(state, 0, sizeof *state);
    for (int16_t c = 0; c < kDriftClocks; c++) state->clock[c].set.seconds = kDriftNever;
    state->corrected.seconds = kDriftNever;
}

int16_t DriftTimeOf(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                    int16_t second, int16_t ms, DriftTime* time) {
    const int32_t dayNumber = DayOfDate(year, month, day);
    if (dayNumber < 0 || dayNumber > kLastDay || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59 || ms < 0 || ms > 999)
        return 0;
    time->seconds = static_cast<uint32_t>(dayNumber) * kSecondsPerDay +
                    static_cast<uint32_t>(SecondOfDay(hour, minute, second));
    time->ms = static_cast<uint16_t>(ms);
    return 1;
}

DriftTime DriftTimeAdd(DriftTime time, int32_t ms) {
    int32_t whole = ms / 1000;
    int32_t part = time.ms + ms % 1000;
    if (part < 0) {
        part += 1000;
        whole--;
    } else if (part >= 1000) {
        part -= 1000;
        whole++;
    }
    time.ms = static_cast<uint16_t>(part);
    if (whole < 0 && Magnitude(whole) > time.seconds) {
        time.seconds = 0;
        time.ms = 0;
    } else {
        time.seconds += static_cast<uint32_t>(whole);
        if (time.seconds > kLastSecond) {
            time.seconds = kLastSecond;
            time.ms = 999;
        }
    }
    return time;
}

int16_t DriftBefore(DriftTime a, DriftTime b) {
    return a.seconds < b.seconds || (a.seconds == b.seconds && a.ms < b.ms);
}

void DriftRecordSet(DriftClock* clock, DriftTime at, int32_t offsetMs) {
    clock->set = at;
    clock->offsetMs = Clip(offsetMs, kDriftMostOffsetMs);
}

int16_t DriftLearn(DriftClock* clock, DriftTime corrected, DriftTime at, int32_t offsetMs,
                   int32_t* measuredPpb) {
    *measuredPpb = 0;
    int16_t outcome = kDriftLearned;
    const DriftTime last = clock->set;
    const uint32_t baseline = SecondsBetween(last, at);
    if (last.seconds == kDriftNever) {
        outcome = kDriftFirstSet;
    } else if (DriftBefore(at, last)) {
        outcome = kDriftSetBeforeLast;
    } else if (baseline < kDriftMinBaseline) {
        outcome = kDriftShortBaseline;
    } else {
        // The corrections since the last set ran at the rate known then:
        // together they took rate x (last correction - last set) off.
        int32_t taken = 0;
        if (corrected.seconds != kDriftNever && DriftBefore(last, corrected)) {
            const DriftTime until = DriftBefore(corrected, at) ? corrected : at;
            taken = ScaleSigned(Clip(clock->ratePpb, kDriftMostRate), SecondsBetween(last, until),
                                kPpbPerUnit);
        }
        // Both within a billion: the sum fits.
        const int32_t gained = Clip(offsetMs, kDriftMostOffsetMs) + Clip(taken, kDriftMostOffsetMs);
        // 500 ppm is half a millisecond a second.
        if (Magnitude(gained) > baseline / 2) {
            outcome = kDriftBeyondRange;
        } else {
            const int32_t measured = ScaleSigned(gained, kPpbPerUnit, baseline);
            *measuredPpb = measured;
            clock->ratePpb = clock->sets == 0 ? measured : (clock->ratePpb + measured) / 2;
            if (clock->sets < kDriftMostSets) clock->sets++;
        }
    }
    DriftRecordSet(clock, at, offsetMs);
    return outcome;
}

int16_t DriftCorrection(const DriftClock* clock, DriftTime corrected, DriftTime reading,
                        int32_t* amountMs) {
    *amountMs = 0;
    if (clock->sets == 0 || clock->set.seconds == kDriftNever) return kDriftNoRate;
    DriftTime since = clock->set;
    if (corrected.seconds != kDriftNever && DriftBefore(since, corrected)) since = corrected;
    if (DriftBefore(reading, since)) return kDriftClockBehind;
    // Since `since` the clock was right and has run (1 + rate) times as
    // fast as true time: of the span it shows, rate / (1 + rate) is its
    // gain. 10^6 + rate in ppm is (1 + rate) x 10^6, to a millionth of it.
    const int32_t rate = Clip(clock->ratePpb, kDriftMostRate);
    *amountMs = ScaleSigned(rate, SecondsBetween(since, reading),
                            static_cast<uint32_t>(static_cast<int32_t>(kPpbPerUnit) + rate / 1000));
    return kDriftCorrection;
}

void DriftCorrected(DriftState* state, DriftTime reading, int32_t amountMs) {
    state->corrected = DriftTimeAdd(reading, -amountMs);
}

namespace {

// The clock's name, `middle`, the seconds to the millisecond, which way and
// `end`: "DOS clock was 2.345 s slow".
uint16_t Line(char* out, uint16_t size, const char* middle, const char* end, int16_t clock,
              int32_t ms) {
    const uint32_t m = Magnitude(ms);
    DriftText t;
    DriftTextStart(&t, out, size);
    DriftTextPut(&t, clock == kDriftDos ? "DOS" : "CMOS");
    DriftTextPut(&t, middle);
    DriftTextNumber(&t, m / 1000, 1);
    DriftTextPut(&t, ".");
    DriftTextNumber(&t, m % 1000, 3);
    DriftTextPut(&t, ms > 0 ? " s fast" : ms < 0 ? " s slow" : " s off");
    DriftTextPut(&t, end);
    return t.length;
}

}  // namespace

uint16_t DriftOffsetLine(char* out, uint16_t size, int16_t clock, int32_t offsetMs) {
    return Line(out, size, " clock was ", "", clock, offsetMs);
}

uint16_t DriftCorrectionLine(char* out, uint16_t size, int16_t clock, int32_t amountMs) {
    return Line(out, size, " clock ", ", corrected", clock, amountMs);
}
