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
// A leap year and the three common years after it.
constexpr int32_t kDaysInFourYears = 1461;

constexpr bool IsLeapYear(int16_t year) { return year % 4 == 0; }

// January to December, February of a common year.
extern const uint8_t kMonthLengths[12];

// Days in month `m` (0 January to 11 December).
inline int MonthLength(int m, bool leap) { return kMonthLengths[m] + (m == 1 && leap); }

// The date of day `dayNumber`, 0 to kLastDay.
void DayToDate(int16_t dayNumber, int16_t* month, int16_t* day, int16_t* year);

// The day number of a date from 1980 to kLastDay; -1 for one outside them
// or a day its month does not have.
int32_t DateToDay(int16_t year, int16_t month, int16_t day);
