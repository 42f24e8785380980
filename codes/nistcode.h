#pragma once
// NIST's time code, as its telephone service (ACTS) and its internet
// daytime servers send it:
//   ACTS:    JJJJJ YR-MO-DA HH:MM:SS TT L DUT1 msADV UTC(NIST) OTM
//   daytime: JJJJJ YR-MO-DA HH:MM:SS TT L H msADV UTC(NIST) OTM
// The stated time is the instant the on-time marker (OTM) arrives. ACTS
// sends a line a second, each OTM msADV milliseconds early (45.0 until it
// has measured the caller's echo of three OTMs in a row, then half the echo's
// round trip, with "#" for "*"). TT is the US daylight-saving code (00-99),
// L the leap-second warning (0-2), DUT1 UT1 - UTC in tenths of a second
// ("+.3"), H the daytime server's health (0 healthy). A daytime server sends
// one line and closes: good to the second only.
#include <stdint.h>

#include "codes/timeline.h"

// The kinds of line the service sends: NIST's two, and the classic line
// (codes/timeline); ParseNistLine gives one of the first three.
enum LineKind : int16_t {
    kNistNone,     // no line of these, or one out of range
    kNistActs,     // NIST's telephone code: a line a second, each with its OTM
    kNistDaytime,  // NIST's daytime server: one line, good to the second
    kClassicLine,  // the classic line, its marker on the line after it
};

// The kind of `line` (the text up to and including its OTM, NUL-ended),
// with the instant it states written; kNistNone (nothing written) for any
// other text, a field out of range, a date that disagrees with the MJD or
// lies outside 1980-2069, or a daytime server that is not healthy.
int16_t ParseNistLine(const char* line, UtcInstant* utc);

// Where an ACTS line has its OTM, and its msADV's five places.
const int16_t kActsOtmAt = 49;
const int16_t kActsAdvanceAt = 33;
