#pragma once
// The local time zone: hours added to UTC ("-5", "+5:30") or a POSIX TZ
// rule ("CET-1CEST,M3.5.0,M10.5.0/3"), and the offset it gives at an
// instant. Pure computation.
#include <stdint.h>

// Characters a zone value may hold; the TimeZone buffer keeps one more, so
// that a value the reader had to cut is seen and refused.
constexpr uint16_t kZoneTextMax = 60;

// A day on which daylight time starts or ends, and the local time of day.
struct ZoneDate {
    uint8_t form;     // 'M': month, week, weekday; 'J': day 1-365 without
                      // 29 February; 0: day 0-365 counting it
    uint8_t month;    // M: 1-12
    uint8_t week;     // M: 1-4, or 5 for the last
    uint8_t weekday;  // M: 0 Sunday to 6 Saturday
    int16_t day;      // J and 0
    int16_t minute;   // from local midnight, -167 to +167 hours
};

struct ZoneRule {
    int16_t standard;  // minutes added to UTC in standard time
    int16_t daylight;  // the same in daylight time; equal: none
    ZoneDate start;    // in local standard time
    ZoneDate end;      // in local daylight time
};

// Zone value forms ZoneRead tells apart.
constexpr int16_t kZoneBad = 0;
constexpr int16_t kZoneHours = 1;  // a sign or a digit first; empty is 0
constexpr int16_t kZoneRule = 2;   // a letter or '<' first

// Reads `text` (blanks and tabs around it allowed) into `zone`. Refuses
// (kZoneBad) any other form, and offsets outside -12:00 to +14:00, or
// +15:00 in daylight time. `zone` is undefined after a refusal.
int16_t ZoneRead(const char* text, ZoneRule* zone);

// Minutes added to UTC at `utcMinute`, counted from 1 January 1980 00:00
// UTC; valid from 1976 on.
int16_t ZoneOffsetAt(const ZoneRule* zone, int32_t utcMinute);
