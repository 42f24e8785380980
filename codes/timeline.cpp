// The time service's line format.
#include "codes/timeline.h"

#include "codes/template.h"
#include "config/calendar.h"

namespace {

// MatchTemplate's form of the line: the MJD, the day of the year (slot 3)
// and the time of day (slots 0 to 2).
const char kTemplate[] = "JJJJJ 333 001122 UTC\r\n";

// 1 January 1964, where the four-year blocks of the day-of-year check
// start, and 31 December 2099, the last day they hold for.
constexpr int32_t kMjdFirstBlock = kMjdDayZero - 4 * kDaysInFourYears;
constexpr uint32_t kLastBlockDay = 88068 - kMjdFirstBlock;

}  // namespace

int ParseTimeLineUtc(const char* line, UtcInstant* utc) {
    int16_t slot[kTemplateSlots];
    int32_t mjd;
    if (!MatchTemplate(kTemplate, line, slot, &mjd)) return 0;

    // One corrupted digit must not move the clock: an hour or minute out of
    // range, or a day of the year that is not the date's, refuses the line.
    if (slot[0] > 23 || slot[1] > 59 || slot[2] > 59) return 0;

    // The date's day of the year, by four-year blocks that start with a leap
    // year, which hold from 1964 (the blocks' start) to 2099: a date beyond
    // is refused, as no zone offset brings it into the calendar.
    uint32_t day = static_cast<uint32_t>(mjd - kMjdFirstBlock);
    if (day > kLastBlockDay) return 0;
    uint16_t r = static_cast<uint16_t>(day) % kDaysInFourYears;
    if (r > 365) r = (r - 1) % 365;
    if (r + 1 != slot[3]) return 0;

    utc->mjd = mjd;
    utc->secondOfDay = SecondOfDay(slot[0], slot[1], slot[2]);
    return 1;
}

int16_t NextInSequence(LineSequence* seq, const UtcInstant* utc) {
    int32_t days = utc->mjd - seq->previous.mjd;
    int32_t step = utc->secondOfDay - seq->previous.secondOfDay;
    int16_t follows =
        seq->started && (days == 0 ? step == 1 : days == 1 && step == 1 - kSecondsPerDay);
    seq->previous = *utc;
    seq->started = 1;
    return follows;
}

int ParseTimeLine(const char* line, const ZoneRule* zone, int16_t* year, int16_t* month,
                  int16_t* day, int16_t* hour, int16_t* minute, int16_t* second) {
    UtcInstant utc;
    TimeFields local;
    if (!ParseTimeLineUtc(line, &utc) || !UtcToLocal(&utc, zone, &local)) return 0;
    *year = local.year;
    *month = local.month;
    *day = local.day;
    *hour = local.hour;
    *minute = local.minute;
    *second = local.second;
    return 1;
}
