// The program's calendar.
#include "config/calendar.h"

// Converts between dates and day numbers counted from 0 at 1 January 1980, and carries added
// seconds into days, months and years. Both directions take every fourth year as leap, which holds
// through 2099. The table gives February 28 days, so leap days are handled apart from it.
const uint8_t kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

void DayToDate(int16_t dayNumber, int16_t* month, int16_t* day, int16_t* year) {
    // In 16 bits, as day numbers are not negative: shorter code on the real
    // PC than 32-bit arithmetic.
    uint16_t n = static_cast<uint16_t>(dayNumber);
    uint16_t q = n / kDaysInFourYears;
    uint16_t r = n % kDaysInFourYears;
    uint16_t y = 0;
    // Each four-year block starts with a leap year of 366 days.
    if (r > 365) {
        // Drops the leap year's extra day so the rest divides evenly: r = 366 becomes 365, giving
        // y = 1 and r = 0, 1 January 1981.
        r -= 1;
        y = r / 365;
        r %= 365;
    }
    *year = static_cast<int16_t>(1980 + 4 * q + y);
    if (y == 0 && r >= 59) {
        if (r == 59) {
            *month = 2;
            *day = 29;
            return;
        }
        // Past 29 February, one day back fits the 28-day table: r = 60 becomes 59, 1 March.
        r -= 1;
    }
    int16_t m = 1;
    while (m < 12 && r >= kMonthLengths[m - 1]) {
        r -= kMonthLengths[m - 1];
        m++;
    }
    *month = m;
    *day = static_cast<int16_t>(r + 1);
}

int32_t SecondOfDay(int16_t hour, int16_t minute, int16_t second) {
    return (int32_t{hour} * 60 + minute) * 60 + second;
}

// Carries one day at most and does not borrow, so the sum must lie from 0 to under two days.
void UtcAddSeconds(UtcInstant* utc, int32_t seconds) {
    utc->secondOfDay += seconds;
    if (utc->secondOfDay >= kSecondsPerDay) {
        utc->secondOfDay -= kSecondsPerDay;
        utc->mjd++;
    }
}

int32_t DayOfDate(int16_t year, int16_t month, int16_t day) {
    // A year before 1980 wraps to a large value, so the one upper test refuses it too.
    uint16_t y = static_cast<uint16_t>(year - 1980);
    if (y > 119 || month < 1 || month > 12 || day < 1) return -1;
    const bool leap = y % 4 == 0;
    if (day > MonthLength(month - 1, leap)) return -1;
    // (y + 3) / 4 counts the leap days of earlier years: 0 for 1980, 1 for 1981 to 1984.
    uint16_t days = static_cast<uint16_t>(y * 365 + (y + 3) / 4 + day - 1 + (month > 2 && leap));
    for (int16_t m = 1; m < month; m++) days += kMonthLengths[m - 1];
    return days;
}

void AddSeconds(TimeFields* t, const TimeFields* from, int16_t seconds) {
    *t = *from;
    // Zero or negative `seconds` leaves a plain copy.
    for (; seconds > 0; seconds--) {
        if (++t->second < 60) continue;
        t->second = 0;
        if (++t->minute < 60) continue;
        t->minute = 0;
        if (++t->hour < 24) continue;
        t->hour = 0;
        if (++t->day <= MonthLength(t->month - 1, IsLeapYear(t->year))) continue;
        t->day = 1;
        if (++t->month <= 12) continue;
        t->month = 1;
        t->year++;
    }
}
