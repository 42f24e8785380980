/*
 * Checks that DayToDate and DayOfDate undo each other on the day numbers 0 to kLastDay, and that
 * DayOfDate gives -1 for dates outside the calendar.
 */
#include "config/calendar.h"

#include <gtest/gtest.h>

namespace {

TEST(Calendar, DayOfDateUndoesDayToDateOnEveryDay) {
    for (int32_t n = 0; n <= kLastDay; n++) {
        int16_t month, day, year;
        DayToDate(static_cast<int16_t>(n), &month, &day, &year);
        ASSERT_EQ(n, DayOfDate(year, month, day)) << year << "-" << month << "-" << day;
    }
}

TEST(Calendar, DayOfDateRefusesDatesOutsideTheCalendar) {
    struct Case {
        int16_t year, month, day;
    };
    for (const Case& c : {Case{1979, 12, 31}, Case{2100, 1, 1}, Case{2027, 2, 29},
                          Case{2028, 2, 30}, Case{2027, 0, 1}, Case{2027, 13, 1}, Case{2027, 6, 31},
                          Case{2027, 1, 0}, Case{2027, 1, 32}, Case{-1, 1, 1}}) {
        EXPECT_EQ(-1, DayOfDate(c.year, c.month, c.day))
            << c.year << "-" << c.month << "-" << c.day;
    }
    EXPECT_EQ(31 + 28, DayOfDate(2028, 2, 29) - DayOfDate(2028, 1, 1));
    // With 1 January 1980 as day 0 this date is day 32768, one more than int16_t holds, so the
    // result has to be wider.
    EXPECT_EQ(kLastDay + 1, DayOfDate(2069, 9, 18));
}

}  // namespace
