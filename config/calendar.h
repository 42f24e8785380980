#pragma once
// The program's calendar: days numbered from 1 January 1980, their Modified
// Julian Dates, leap years and month lengths, shared by the time lines, NIST's
// code and the zone rules. Every fourth year is a leap year, which holds from
// 1901 to 2099.
#include <stdint.h>

// Modified Julian Date of day 0, 1 January 1980.
constexpr int32_t kMjdDayZero = 44239;
// The last day a 16-bit day number holds: 17 September 2069.
constexpr int32_t kLastDay = 32767;
constexpr int32_t kSecondsPerDay = 86400;
// A leap year and the three common years after it.
constexpr int32_t kDaysInFourYears = 1461;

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

constexpr bool IsLeapYear(int16_t year) { return year % 4 == 0; }

// January to December, February of a common year.
extern const uint8_t kMonthLengths[12];

// Days in month `m` (0 January to 11 December).
inline int MonthLength(int m, bool leap) { return kMonthLengths[m] + (m == 1 && leap); }

// The date of day `dayNumber`, 0 to kLastDay.
void DayToDate(int16_t dayNumber, int16_t* month, int16_t* day, int16_t* year);

// The second of the day of a time of day.
int32_t SecondOfDay(int16_t hour, int16_t minute, int16_t second);

// `utc` moved on by `seconds`, 0 to a day's, across midnight.
void UtcAddSeconds(UtcInstant* utc, int32_t seconds);

// The day number of a date from 1980 to 2099 (past kLastDay: a 32-bit
// count); -1 outside them or for a day the month does not have.
int32_t DayOfDate(int16_t year, int16_t month, int16_t day);

// `from` moved on by `seconds` (none when below one), in `t`: across
// minutes, hours, days, months and years. Every caller copies first: the
// copy is made here once.
void AddSeconds(TimeFields* t, const TimeFields* from, int16_t seconds);
