// The program's calendar.
#include "config/calendar.h"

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

int32_t DateToDay(int16_t year, int16_t month, int16_t day) {
    if (year < 1980 || year > 2069 || month < 1 || month > 12 || day < 1) return -1;
    const int16_t years = static_cast<int16_t>(year - 1980);
    const bool leap = IsLeapYear(year);
    if (day > MonthLength(month - 1, leap)) return -1;
    // Whole four-year blocks, then the years of this block (the leap year
    // first), then the months of this year.
    int32_t n = years / 4 * kDaysInFourYears;
    if (years % 4 != 0) n += 366 + (years % 4 - 1) * 365;
    for (int m = 0; m < month - 1; m++) n += MonthLength(m, leap);
    n += day - 1;
    return n > kLastDay ? -1 : n;
}
