#pragma once
// The time service's line format.
#include <stdint.h>

#include "config/calendar.h"
#include "config/localtime.h"
#include "config/zonerule.h"

// 1 when `line` is a service line such as "50000 283 154500 UTC\r\n" with
// a valid time of day, a date from 1964 to 2099 and that date's day of the
// year: writes the instant it states. 0 otherwise, nothing written.
int ParseTimeLineUtc(const char* line, UtcInstant* utc);

// The instants that one call's lines have stated. A service states one
// second a line, so a line whose instant is not the second after the one
// before cannot be trusted: a character of it, or of the line before, was
// corrupted, or a line was lost. Start each call with all zero.
struct LineSequence {
    UtcInstant previous;  // of the last line that converted
    int16_t started;      // previous holds an instant
};

// 1 when `utc` is exactly one second after the previous instant of `seq`,
// else 0; `utc` becomes the previous instant either way.
int16_t NextInSequence(LineSequence* seq, const UtcInstant* utc);

// ParseTimeLineUtc, then UtcToLocal.
int ParseTimeLine(const char* line, const ZoneRule* zone, int16_t* year, int16_t* month,
                  int16_t* day, int16_t* hour, int16_t* minute, int16_t* second);
