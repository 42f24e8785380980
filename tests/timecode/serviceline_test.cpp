// The line text and calendar that both forms of the time service send.
#include "timecode/serviceline.h"

#include "timecode/nistline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using timeservice::FormatTimeLine;
using timeservice::ParseUtcText;
using timeservice::SplitUtc;
using timeservice::UtcFromFields;

std::string Line(int64_t utc) {
    char text[timeservice::kLineLength + 1];
    FormatTimeLine(utc, text);
    return text;
}

struct LineCase {
    int year, month, day, hour, minute, second;
    const char* line;
};

TEST(ServiceLine, TextAcrossYearEndsAndLeapDays) {
    const LineCase cases[] = {
        {1995, 10, 10, 15, 45, 0, "50000 283 154500 UTC\r\n"},
        {1970, 1, 1, 0, 0, 0, "40587 001 000000 UTC\r\n"},
        {1980, 1, 1, 0, 0, 0, "44239 001 000000 UTC\r\n"},
        {1984, 2, 29, 12, 0, 0, "45759 060 120000 UTC\r\n"},
        {1984, 3, 1, 0, 0, 0, "45760 061 000000 UTC\r\n"},
        {1984, 12, 31, 23, 59, 59, "46065 366 235959 UTC\r\n"},
        {1985, 1, 1, 0, 0, 0, "46066 001 000000 UTC\r\n"},
        {1999, 12, 31, 23, 59, 59, "51543 365 235959 UTC\r\n"},
        {2000, 1, 1, 0, 0, 0, "51544 001 000000 UTC\r\n"},
        {2000, 2, 29, 0, 0, 0, "51603 060 000000 UTC\r\n"},
        {2000, 12, 31, 0, 0, 0, "51909 366 000000 UTC\r\n"},
        {1900, 3, 1, 0, 0, 0, "15079 060 000000 UTC\r\n"},  // 1900 has no 29 February
        {2100, 12, 31, 0, 0, 0, "88433 365 000000 UTC\r\n"},
        {2069, 9, 17, 0, 0, 0, "77006 260 000000 UTC\r\n"},
        {2069, 9, 18, 0, 0, 0, "77007 261 000000 UTC\r\n"},
        {2038, 1, 19, 3, 14, 8, "65442 019 031408 UTC\r\n"},  // past 32-bit seconds
        {1858, 11, 17, 0, 0, 0, "00000 321 000000 UTC\r\n"},
        {1858, 11, 16, 23, 59, 59, "99999 320 235959 UTC\r\n"},  // wraps like the field
        {2132, 8, 31, 23, 59, 59, "99999 244 235959 UTC\r\n"},
        {2132, 9, 1, 0, 0, 0, "00000 245 000000 UTC\r\n"},
    };
    for (const LineCase& c : cases) {
        const int64_t utc = UtcFromFields(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(Line(utc), c.line) << c.year << "-" << c.month << "-" << c.day;
    }
}

// Every day of the five-digit range: the date fields and the MJD step by one
// day, the day of the year restarts only on 1 January, after 365 or 366.
TEST(ServiceLine, CalendarIsContinuousOverTheWholeRange) {
    timeservice::UtcFields previous = SplitUtc(timeservice::kFirstUtc);
    ASSERT_EQ(previous.mjd, 0);
    for (int64_t mjd = 1; mjd < 100000; mjd++) {
        const int64_t utc = timeservice::kFirstUtc + mjd * timeservice::kSecondsPerDay + 3661;
        const timeservice::UtcFields f = SplitUtc(utc);
        ASSERT_EQ(f.mjd, mjd);
        ASSERT_EQ(f.hour * 10000 + f.minute * 100 + f.second, 10101);
        ASSERT_EQ(UtcFromFields(f.year, f.month, f.day, f.hour, f.minute, f.second), utc);
        if (f.month == 1 && f.day == 1) {
            ASSERT_EQ(f.year, previous.year + 1);
            ASSERT_EQ(f.dayOfYear, 1);
            ASSERT_EQ(previous.dayOfYear, timeservice::IsLeapYear(previous.year) ? 366 : 365)
                << previous.year;
        } else {
            ASSERT_EQ(f.year, previous.year);
            ASSERT_EQ(f.dayOfYear, previous.dayOfYear + 1);
            ASSERT_TRUE(f.day == previous.day + 1 || (f.day == 1 && f.month == previous.month + 1))
                << f.year << "-" << f.month << "-" << f.day;
        }
        previous = f;
    }
    EXPECT_EQ(timeservice::kLastUtc, UtcFromFields(2132, 8, 31, 23, 59, 59));
}

TEST(ServiceLine, StartTextIsReadStrictly) {
    struct Case {
        const char* text;
        bool ok;
        int64_t utc;
    };
    const Case cases[] = {
        {"1995-10-10 15:45:00", true, UtcFromFields(1995, 10, 10, 15, 45, 0)},
        {"2000-02-29 23:59:59", true, UtcFromFields(2000, 2, 29, 23, 59, 59)},
        {"1858-11-17 00:00:00", true, timeservice::kFirstUtc},
        {"2132-08-31 23:59:59", true, timeservice::kLastUtc},
        {"1858-11-16 23:59:59", false, 0},  // date would not fit five digits
        {"2132-09-01 00:00:00", false, 0},
        {"1995-02-29 00:00:00", false, 0},
        {"1900-02-29 00:00:00", false, 0},
        {"1995-13-01 00:00:00", false, 0},
        {"1995-00-01 00:00:00", false, 0},
        {"1995-04-31 00:00:00", false, 0},
        {"1995-10-00 00:00:00", false, 0},
        {"1995-10-10 24:00:00", false, 0},
        {"1995-10-10 15:60:00", false, 0},
        {"1995-10-10 15:45:60", false, 0},
        {"1995-10-10 15:45:00 ", false, 0},
        {"1995-10-10 15:45", false, 0},
        {"1995-10-10T15:45:00", false, 0},
        {"1995-1O-10 15:45:00", false, 0},
        {"95-10-10 15:45:00", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        int64_t utc = -1;
        EXPECT_EQ(ParseUtcText(c.text, &utc), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(utc, c.ok ? c.utc : -1) << '"' << c.text << '"';
    }
}

// msADV as NIST writes it: three digits, a point and the tenths, from 000.0
// to 999.9; anything beyond is held there.
TEST(NistLine, AdvanceInNistsForm) {
    const struct {
        int tenths;
        const char* text;
    } cases[] = {
        {450, "045.0"},  {0, "000.0"},     {7, "000.7"},      {2644, "264.4"},
        {9999, "999.9"}, {10000, "999.9"}, {123456, "999.9"}, {-5, "000.0"},
    };
    const int64_t utc = UtcFromFields(1995, 10, 10, 15, 45, 0);
    for (const auto& c : cases) {
        char text[timeservice::kNistLineLength + 1];
        ASSERT_EQ(timeservice::FormatNistLine(utc, c.tenths, false, text),
                  timeservice::kNistLineLength);
        EXPECT_EQ(std::string(text),
                  std::string("50000 95-10-10 15:45:00 00 0 +.0 ") + c.text + " UTC(NIST) ")
            << c.tenths;
    }
}

}  // namespace
