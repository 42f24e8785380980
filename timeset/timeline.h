#pragma once
// The time service's line format, and a UTC instant as local time from
// 1980 to 2069 (config/calendar).
#include <stdint.h>

#include "config/zonerule.h"

// A UTC instant as the service states it, before any zone is applied.
struct UtcInstant {
    int32_t mjd;          // Modified Julian Date
    int32_t secondOfDay;  // 0 to 86399
};

// A local date and time, as the clocks are set.
struct TimeFields {
    int16_t year;  // in full, such as 1995
    int16_t month;
    int16_t day;
    int16_t hour;
    int16_t minute;
    int16_t second;
};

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

// The local date and time of `utc` under `zone` (its rule decides daylight
// time from `utc`). 1 when it lies within the calendar's range (fields
// written), else 0.
int UtcToLocal(const UtcInstant* utc, const ZoneRule* zone, TimeFields* local);

// ParseTimeLineUtc, then UtcToLocal.
int ParseTimeLine(const char* line, const ZoneRule* zone, int16_t* year, int16_t* month,
                  int16_t* day, int16_t* hour, int16_t* minute, int16_t* second);
