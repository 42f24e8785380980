// A UTC instant as local time.
#include "config/localtime.h"

namespace {

constexpr int32_t kMinutesPerDay = 1440;

}  // namespace

int UtcToLocal(const UtcInstant* utc, const ZoneRule* zone, TimeFields* local) {
    // Counted in full width: for every date of the calendar's range this is
    // the day number a 16-bit subtraction gives, and a date before 1980
    // cannot wrap into the range. An offset moves less than a month.
    int32_t dayNumber = utc->mjd - kMjdDayZero;
    if (dayNumber < -31 || dayNumber > kLastDay + 31) return 0;
    int32_t minutes = dayNumber * kMinutesPerDay + utc->secondOfDay / 60;
    minutes += ZoneOffsetAt(zone, minutes);
    if (minutes < 0 || minutes / kMinutesPerDay > kLastDay) return 0;

    DayToDate(static_cast<int16_t>(minutes / kMinutesPerDay), &local->month, &local->day,
              &local->year);
    local->hour = static_cast<int16_t>(minutes % kMinutesPerDay / 60);
    local->minute = static_cast<int16_t>(minutes % 60);
    local->second = static_cast<int16_t>(utc->secondOfDay % 60);
    return 1;
}

bool InCalendar(const UtcInstant* utc, const ZoneRule* zone) {
    TimeFields unused;
    return UtcToLocal(utc, zone, &unused);
}
