/*
 * Tests the classic time line, which holds an MJD, a day of the year, a time and "UTC" before CR
 * LF. ParseTimeLine is checked for the local date and time it produces, ParseTimeLineUtc for the
 * instant before any zone, and NextInSequence for recognising lines one second apart. DayToDate,
 * which turns days since 1980 into a date, is compared with known dates and then with a separate
 * calendar computation over its full range.
 */
#include "codes/timeline.h"

#include <gtest/gtest.h>

#include <string>

#include "config/calendar.h"
#include "config/settings.h"
#include "tests/support/fields.h"

using namespace std::string_literals;

namespace {

// The fixture presets the fields before each call, so a test can tell a value the parser wrote
// from one it left alone.
class TimeLine : public ::testing::Test {
protected:
    // `zone`: minutes added to UTC, all year.
    int Parse(const std::string& line, int16_t zone, Fields* f) {
        // The same offset is given twice, so the date can't change which one applies.
        const ZoneRule rule = {zone, zone, {}, {}};
        *f = kUntouched;
        // c_str hands over a NUL-terminated string: the parser sees a line with a NUL inside as
        // ending there.
        return ParseTimeLine(line.c_str(), &rule, &f->year, &f->month, &f->day, &f->hour,
                             &f->minute, &f->second);
    }
};

struct Accepted {
    const char* line;
    int16_t zone;
    // Year, month, day, hour, minute and second after the zone has been applied.
    Fields local;
};

TEST_F(TimeLine, ConvertsToLocalTimeAcrossDaysMonthsYearsAndLeapDays) {
    // With -300 minutes, 15:45 UTC becomes 10:45 the same day, while 03:00 falls back to 22:00 the
    // day before. The extreme offset -32768 is 22 days, 18 hours and 8 minutes, taking noon on 10
    // October to 17:52 on 17 September. The limits apply to the local date: 44238 is before 1980,
    // yet 23:00 plus three hours is accepted as 1 January, 02:00.
    const Accepted cases[] = {
        {"50000 283 154500 UTC\r\n", -300, {1995, 10, 10, 10, 45, 0}},
        {"50000 283 030000 UTC\r\n", -300, {1995, 10, 9, 22, 0, 0}},
        {"50000 283 223000 UTC\r\n", 180, {1995, 10, 11, 1, 30, 0}},
        {"50000 283 235959 UTC\r\n", 0, {1995, 10, 10, 23, 59, 59}},
        {"51543 365 230000 UTC\r\n", 120, {2000, 1, 1, 1, 0, 0}},
        {"51602 059 230000 UTC\r\n", 60, {2000, 2, 29, 0, 0, 0}},
        {"51604 061 010000 UTC\r\n", -120, {2000, 2, 29, 23, 0, 0}},
        {"51909 366 120000 UTC\r\n", 0, {2000, 12, 31, 12, 0, 0}},
        {"50083 001 000000 UTC\r\n", 0, {1996, 1, 1, 0, 0, 0}},
        // Minutes carry into hours, days, months and years, both ways.
        {"50000 283 154500 UTC\r\n", 330, {1995, 10, 10, 21, 15, 0}},
        {"50000 283 181501 UTC\r\n", 345, {1995, 10, 11, 0, 0, 1}},
        {"51543 365 231459 UTC\r\n", 45, {1999, 12, 31, 23, 59, 59}},
        {"51543 365 231500 UTC\r\n", 45, {2000, 1, 1, 0, 0, 0}},
        {"51543 365 111500 UTC\r\n", 765, {2000, 1, 1, 0, 0, 0}},
        {"51544 001 002959 UTC\r\n", -30, {1999, 12, 31, 23, 59, 59}},
        {"51604 061 032959 UTC\r\n", -210, {2000, 2, 29, 23, 59, 59}},
        {"51238 060 032959 UTC\r\n", -210, {1999, 2, 28, 23, 59, 59}},
        {"50000 283 120000 UTC\r\n", -32768, {1995, 9, 17, 17, 52, 0}},
        {"50000 283 000000 UTC\r\n", 32767, {1995, 11, 1, 18, 7, 0}},
        // The ends of the calendar, reached directly or through the offset.
        {"44239 001 000000 UTC\r\n", 0, {1980, 1, 1, 0, 0, 0}},
        {"44238 365 230000 UTC\r\n", 180, {1980, 1, 1, 2, 0, 0}},
        {"44238 365 235900 UTC\r\n", 1, {1980, 1, 1, 0, 0, 0}},
        {"77006 260 180000 UTC\r\n", 300, {2069, 9, 17, 23, 0, 0}},
        {"77006 260 233000 UTC\r\n", 29, {2069, 9, 17, 23, 59, 0}},
        {"77007 261 020000 UTC\r\n", -300, {2069, 9, 17, 21, 0, 0}},
    };
    for (const Accepted& c : cases) {
        Fields f;
        EXPECT_EQ(1, Parse(c.line, c.zone, &f)) << c.line;
        EXPECT_EQ(c.local, f) << c.line << " zone " << c.zone;
    }
}

struct Rejected {
    // A std::string, because one case holds a NUL in the middle that a plain pointer would cut
    // short on construction.
    std::string line;
    int16_t zone;
    const char* why;
};

TEST_F(TimeLine, RejectsLinesOfAnyOtherFormOrOutOfRangeWithoutWriting) {
    // The day of the year guards the date: 50900 is day 87 of 1998, so 283 beside it exposes a
    // wrong digit. Date 00000 lies 44239 days before 1980, and -44239 in 16 bits would become
    // 21297, a valid day number, so the range must be checked in wider arithmetic. Some digits are
    // written as \x33 or in a separate literal, because a hex or octal escape would otherwise
    // swallow the digits after it.
    const Rejected cases[] = {
        {"50000 283 154500 UTC\n", 0, "LF alone"},
        {"50000 283 154500 UTC\r\n ", 0, "blank after CR LF"},
        {"50000 283 154500 UTC", 0, "no line end"},
        {"50000 283 154500 UTC\r", 0, "CR without LF"},
        {"5000 283 154500 UTC\r\n", 0, "four-digit date"},
        {"500000 283 154500 UTC\r\n", 0, "six-digit date"},
        {"50000 283 1545A0 UTC\r\n", 0, "letter in the time"},
        {"50000 2B3 154500 UTC\r\n", 0, "letter in the day of the year"},
        {"50000 283 154500 utc\r\n", 0, "lower-case UTC"},
        {"50000  283 154500 UTC\r\n", 0, "two blanks"},
        {"5000\xB0 283 154500 UTC\r\n", 0, "high-bit byte in the date"},
        {"50000 2\xB8\x33 154500 UTC\r\n", 0, "high-bit byte in the day of the year"},
        {"50000 283 15\xB4\x35\x30\x30 UTC\r\n", 0, "high-bit byte in the time"},
        {"50000 283 15450\xFF UTC\r\n", 0, "FFh in the time"},
        {"*\r\n", 0, "marker line"},
        {"", 0, "empty"},
        {"50000 283 15\0"
         "4500 UTC\r\n"s,
         0, "NUL inside"},
        {"50000 283 156000 UTC\r\n", 0, "minute 60"},
        {"50000 283 154560 UTC\r\n", 0, "second 60"},
        {"50000 283 159999 UTC\r\n", 0, "minute and second 99"},
        // One corrupted digit moves no clock.
        {"50000 283 244500 UTC\r\n", 0, "hour 24"},
        {"50000 283 954500 UTC\r\n", 0, "hour 95"},
        {"50000 999 154500 UTC\r\n", 0, "day of the year 999"},
        {"50000 284 154500 UTC\r\n", 0, "day of the year one after the date's"},
        {"50000 282 154500 UTC\r\n", 0, "day of the year one before the date's"},
        {"50900 283 154500 UTC\r\n", 0, "date 900 days on, day of the year not"},
        {"51178 366 120000 UTC\r\n", 0, "day 366 of a year of 365"},
        {"50000 000 154500 UTC\r\n", 0, "day of the year 0"},
        {"44238 001 230000 UTC\r\n", 180, "day before 1980 with 1980's first day"},
        {"44238 365 000000 UTC\r\n", 0, "day before 1980"},
        {"44239 001 000000 UTC\r\n", -1, "offset moves it before 1980"},
        {"44239 001 000059 UTC\r\n", -1, "a minute's offset moves it before 1980"},
        {"77006 260 230000 UTC\r\n", 60, "offset moves it past the calendar"},
        {"77006 260 235900 UTC\r\n", 1, "a minute's offset moves it past the calendar"},
        {"44208 335 000000 UTC\r\n", 32767, "offset of weeks from before 1980"},
        {"77007 261 000000 UTC\r\n", 0, "day after the calendar"},
        {"00000 000 120000 UTC\r\n", 0, "date that wraps into range in 16 bits"},
        {"99999 000 120000 UTC\r\n", 0, "largest date"},
    };
    for (const Rejected& c : cases) {
        Fields f;
        EXPECT_EQ(0, Parse(c.line, c.zone, &f)) << c.why;
        // All six fields must be as they were; a half-written date counts as a failure.
        EXPECT_EQ(kUntouched, f) << c.why;
    }
}

// The instant as stated, before any zone: from 1964, where the day-of-year
// check's four-year blocks start, to 2099, the last year they hold for.
TEST(TimeLineUtc, StatesTheInstantOfDatesFrom1964To2099) {
    struct Case {
        const char* line;
        int result;
        // Read only when the result is 1; the zeros of refused rows are placeholders. From 38395
        // to 88068 inclusive are 49674 days, exactly 34 blocks of 1461. The year 2100 has no leap
        // day, which breaks that pattern.
        int32_t mjd, secondOfDay;
    } const cases[] = {
        {"50000 283 154500 UTC\r\n", 1, 50000, 56700},
        {"50000 283 235959 UTC\r\n", 1, 50000, 86399},
        {"38395 001 000000 UTC\r\n", 1, 38395, 0},      // 1 January 1964
        {"38394 365 235959 UTC\r\n", 0, 0, 0},          // 31 December 1963
        {"88068 365 120000 UTC\r\n", 1, 88068, 43200},  // 31 December 2099
        {"88069 001 120000 UTC\r\n", 0, 0, 0},          // 1 January 2100
        {"40587 001 000000 UTC\r\n", 1, 40587, 0},      // 1 January 1970
        {"51909 366 000001 UTC\r\n", 1, 51909, 1},      // 31 December 2000
        {"51909 365 000001 UTC\r\n", 0, 0, 0},
    };
    for (const auto& c : cases) {
        UtcInstant utc = {-1, -1};
        EXPECT_EQ(ParseTimeLineUtc(c.line, &utc), c.result) << c.line;
        // After a refusal the day must still be the sentinel.
        if (c.result == 1) {
            EXPECT_EQ(utc.mjd, c.mjd) << c.line;
            EXPECT_EQ(utc.secondOfDay, c.secondOfDay) << c.line;
        } else {
            EXPECT_EQ(utc.mjd, -1) << c.line;
        }
    }
}

// A call's lines come a second apart; only the next second follows.
TEST(LineSequence, OnlyTheNextSecondFollows) {
    struct Case {
        // Day and second must fit together: 86399 is followed by second 0 of the next day, not of
        // the same one, and 56701 on the next day doesn't follow 56700.
        UtcInstant before, after;
        int16_t follows;
    } const cases[] = {
        {{50000, 56700}, {50000, 56701}, 1}, {{50000, 86399}, {50001, 0}, 1},
        {{50000, 56700}, {50000, 56700}, 0}, {{50000, 56700}, {50000, 56702}, 0},
        {{50000, 56701}, {50000, 56700}, 0}, {{50000, 86399}, {50000, 0}, 0},
        {{50000, 56700}, {50001, 56701}, 0}, {{50000, 0}, {49999, 86399}, 0},
    };
    for (const auto& c : cases) {
        // Zeroed, the sequence holds no earlier line, so the first call has to answer 0. Each case
        // starts afresh to keep the one before from counting.
        LineSequence seq = {};
        EXPECT_EQ(NextInSequence(&seq, &c.before), 0) << "nothing before the first";
        EXPECT_EQ(NextInSequence(&seq, &c.after), c.follows)
            << c.before.mjd << " " << c.before.secondOfDay << " then " << c.after.mjd << " "
            << c.after.secondOfDay;
        // The latest line is remembered even if it didn't follow, so after a gap the next line is
        // compared with the newest one.
        EXPECT_EQ(seq.previous.mjd, c.after.mjd);
        EXPECT_EQ(seq.previous.secondOfDay, c.after.secondOfDay);
    }
}

// An independent reckoning of the civil calendar, days since 1970-01-01.
Fields CivilFromDays(int32_t z) {
    // Moves day 0 from 1970-01-01 to 0000-03-01. With years starting in March, the leap day comes
    // last and doesn't shift the months before it.
    z += 719468;
    // 400 years have 146097 days. Plain division is enough because the days passed in are not
    // negative.
    int32_t era = z / 146097;
    int32_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: 146096 gives 145999 / 365 = 399, where without it the year would come out as 400.
    int32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and 153 is the length of the five months from March to July.
    // For 1980-02-29, doy is 365 and mp is 1827 / 153 = 11; the next lines give day 365 - 337 + 1
    // = 29 and month 2.
    int32_t mp = (5 * doy + 2) / 153;
    int32_t d = doy - (153 * mp + 2) / 5 + 1;
    int32_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so they belong to the following civil
    // year.
    int32_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(d), 0, 0, 0};
}

TEST(DayToDate, KnownDays) {
    struct Case {
        // Days since 1980-01-01, which is 0. 1980 is a leap year, so 59 is 29 February and 365 is
        // still 31 December. The last row is the largest int16_t.
        int16_t dayNumber;
        Fields date;
    } const cases[] = {
        {0, {1980, 1, 1, 0, 0, 0}},     {59, {1980, 2, 29, 0, 0, 0}},
        {60, {1980, 3, 1, 0, 0, 0}},    {365, {1980, 12, 31, 0, 0, 0}},
        {366, {1981, 1, 1, 0, 0, 0}},   {424, {1981, 2, 28, 0, 0, 0}},
        {425, {1981, 3, 1, 0, 0, 0}},   {1460, {1983, 12, 31, 0, 0, 0}},
        {1520, {1984, 2, 29, 0, 0, 0}}, {1521, {1984, 3, 1, 0, 0, 0}},
        {7364, {2000, 2, 29, 0, 0, 0}}, {32767, {2069, 9, 17, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The hour, minute and second stay zero, as in the expected values, because DayToDate
        // isn't given them.
        Fields f = {};
        DayToDate(c.dayNumber, &f.month, &f.day, &f.year);
        EXPECT_EQ(c.date, f) << c.dayNumber;
    }
}

TEST(DayToDate, AgreesWithTheCivilCalendarOverItsWholeRange) {
    // Ten years of 365 days plus the leap days of 1972 and 1976.
    const int32_t kDaysFrom1970To1980 = 3652;
    // The counter is wider than the argument: an int16_t could never exceed 32767, and the loop
    // would have no proper end.
    for (int32_t n = 0; n <= 32767; n++) {
        Fields f = {};
        DayToDate(static_cast<int16_t>(n), &f.month, &f.day, &f.year);
        // ASSERT stops at the first day that differs; one fault could otherwise report thousands.
        ASSERT_EQ(CivilFromDays(kDaysFrom1970To1980 + n), f) << "day " << n;
    }
}

}  // namespace
