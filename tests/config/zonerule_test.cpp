/*
 * Checks ZoneRead, which turns a zone text into a ZoneRule, and ZoneOffsetAt, which gives the
 * minutes to add to UTC at a minute counted from 1980. The reading tests compare offsets and
 * change dates and list texts that must be refused. The offset tests use the C library as a
 * reference: LibcZone sets the process's TZ to the same rule, and the two readings are compared
 * over the calendar. The last tests cover a change at the year's end and zones with one offset.
 */
#include "config/zonerule.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

namespace {

// 1980-01-01 00:00 UTC in Unix seconds.
constexpr int64_t kUnix1980 = 315532800;
// Days count from 0, so 32767 is the last. The product, 47185920, fits in 32 bits and leaves room
// for the extra day added in the last test.
constexpr int32_t kLastMinute = 32768 * 1440 - 1;  // 2069-09-17 23:59 UTC

// Fields that a form doesn't use are left out: an M date is compared by month, week and weekday,
// the others by day.
bool operator==(const ZoneDate& a, const ZoneDate& b) {
    if (a.form != b.form || a.minute != b.minute) return false;
    if (a.form == 'M') return a.month == b.month && a.week == b.week && a.weekday == b.weekday;
    return a.day == b.day;
}

// Text for failure messages. The time is shown in minutes, so the second Sunday of March at 02:00
// appears as M3.2.0/120.
std::string Show(const ZoneDate& d) {
    char s[64];
    if (d.form == 'M') {
        snprintf(s, sizeof s, "M%d.%d.%d/%d", d.month, d.week, d.weekday, d.minute);
    } else {
        snprintf(s, sizeof s, "%s%d/%d", d.form == 'J' ? "J" : "", d.day, d.minute);
    }
    return s;
}

// Second Sunday in March and, below, first Sunday in November, both at 02:00 or minute 120.
// ZoneRead fills in these dates for a rule that names daylight time but gives none, such as
// EST5EDT.
const ZoneDate kUsStart = {'M', 3, 2, 0, 0, 120};
const ZoneDate kUsEnd = {'M', 11, 1, 0, 0, 120};

// Offsets are minutes to add to UTC, so hours keep their sign and rules reverse it: -5 and EST5EDT
// both have -300 as standard. Daylight time without an offset is an hour ahead, as NST3:30NDT
// gives -210 and -150; an offset in the text wins, as AAA3BBB2:15 gives -135. Change times may
// leave the day: J60/-1:30 is minute -90 and /167 is 10020.
TEST(ZoneRead, TakesHoursAndRulesWithTheirDates) {
    struct Case {
        const char* text;
        int16_t form;
        int16_t standard;
        int16_t daylight;
        ZoneDate start;
        ZoneDate end;
    } const cases[] = {
        {"-5", kZoneHours, -300, -300, {}, {}},
        {"+3", kZoneHours, 180, 180, {}, {}},
        {"0", kZoneHours, 0, 0, {}, {}},
        {"", kZoneHours, 0, 0, {}, {}},
        {"   ", kZoneHours, 0, 0, {}, {}},
        {"-0:30", kZoneHours, -30, -30, {}, {}},
        {"+12:45", kZoneHours, 765, 765, {}, {}},
        {"14", kZoneHours, 840, 840, {}, {}},
        {"IST-5:30", kZoneRule, 330, 330, {}, {}},
        {"<+0545>-5:45", kZoneRule, 345, 345, {}, {}},
        {"<-03>3", kZoneRule, -180, -180, {}, {}},
        {"UTC0", kZoneRule, 0, 0, {}, {}},
        // What hosts often set: no offset, yet nothing else is meant.
        {"UTC", kZoneRule, 0, 0, {}, {}},
        {"GMT", kZoneRule, 0, 0, {}, {}},
        {"EST5EDT", kZoneRule, -300, -240, kUsStart, kUsEnd},
        {"EST+5EDT,M3.2.0,M11.1.0", kZoneRule, -300, -240, kUsStart, kUsEnd},
        {"EST5EDT4,M3.2.0/02:00:00,M11.1.0/02:00:00", kZoneRule, -300, -240, kUsStart, kUsEnd},
        {"CET-1CEST,M3.5.0,M10.5.0/3",
         kZoneRule,
         60,
         120,
         {'M', 3, 5, 0, 0, 120},
         {'M', 10, 5, 0, 0, 180}},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3",
         kZoneRule,
         600,
         660,
         {'M', 10, 1, 0, 0, 120},
         {'M', 4, 1, 0, 0, 180}},
        {"NST3:30NDT,M3.2.0,M11.1.0", kZoneRule, -210, -150, kUsStart, kUsEnd},
        {"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
         kZoneRule,
         765,
         825,
         {'M', 9, 5, 0, 0, 165},
         {'M', 4, 1, 0, 0, 225}},
        {"AAA3BBB,J60/-1:30,J365/167",
         kZoneRule,
         -180,
         -120,
         {'J', 0, 0, 0, 60, -90},
         {'J', 0, 0, 0, 365, 10020}},
        {"AAA3BBB2:15,0/0,365/+24",
         kZoneRule,
         -180,
         -135,
         {0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 365, 1440}},
        {"IST-1GMT0,M10.5.0,M3.5.0/1",
         kZoneRule,
         60,
         0,
         {'M', 10, 5, 0, 0, 120},
         {'M', 3, 5, 0, 0, 60}},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
         kZoneRule,
         -120,
         -60,
         {'M', 3, 5, 0, 0, -60},
         {'M', 10, 5, 0, 0, 0}},
        {"XXX-14YYY-15,M03.1.6,M12.5.0",
         kZoneRule,
         840,
         900,
         {'M', 3, 1, 6, 0, 120},
         {'M', 12, 5, 0, 0, 120}},
        {"aaa12bbb", kZoneRule, -720, -660, kUsStart, kUsEnd},
        // Each field at the most digits and the widest range it has.
        {"+05", kZoneHours, 300, 300, {}, {}},
        {"-05:30", kZoneHours, -330, -330, {}, {}},
        {"<-11>11", kZoneRule, -660, -660, {}, {}},
        {"AAA03BBB02,M12.5.6/167:00,J001/-167:00:00",
         kZoneRule,
         -180,
         -120,
         {'M', 12, 5, 6, 0, 10020},
         {'J', 0, 0, 0, 1, -10020}},
        {"AAA3BBB,001/+167,J365/0",
         kZoneRule,
         -180,
         -120,
         {0, 0, 0, 0, 1, 10020},
         {'J', 0, 0, 0, 365, 0}},
    };
    for (const auto& c : cases) {
        ZoneRule z;
        ASSERT_EQ(c.form, ZoneRead(c.text, &z)) << c.text;
        EXPECT_EQ(c.standard, z.standard) << c.text;
        EXPECT_EQ(c.daylight, z.daylight) << c.text;
        // Dates are compared when there is a change to place; the rows without one leave them
        // blank.
        if (c.daylight != c.standard) {
            EXPECT_TRUE(z.start == c.start) << c.text << ": start " << Show(z.start);
            EXPECT_TRUE(z.end == c.end) << c.text << ": end " << Show(z.end);
        }
    }
}

// Near misses of the accepted texts, grouped by the field that is wrong. Several sit one step past
// what passes: +14:01 against 14, /168 against /167, J366 against J365. Digits are limited too, so
// XXX005 fails though its value is in range, while AAA03 passes. Seconds may be written but have
// to be zero.
TEST(ZoneRead, RefusesOtherFormsAndOffsetsOutOfRange) {
    const char* const cases[] = {
        "abc",
        "5x",
        "- 5",
        "+-5",
        "+",
        "-",
        ":30",
        "5:",
        "5:3",
        "5:300",
        "5:60",
        "5:30:",
        "5:30:01",
        "5:30:00:00",
        "1000",
        "-12:01",
        "+14:01",
        "+15",
        "168",
        "\x01",
        "5\n",
        "\xB5",
        // Names: three or more letters, or <...> around three or more.
        "ES5",
        "E5",
        "5EST",
        "<+05>",
        "<+05-5",
        "<+0545-5:45",
        "<ab>5",
        "<a_b>5",
        "EST",
        "UTCX",
        "utc",
        "EST-",
        "EST5E",
        "EST5ED4",
        "EST 5",
        "EST5 EDT",
        "EST5EDT$",
        "EST5EDT,",
        "EST5,M3.2.0,M11.1.0",
        // Dates.
        "EST5EDT,M3.2.0",
        "EST5EDT,M3.2.0,",
        "EST5EDT,M3.2.0,M11.1.0,",
        "EST5EDT;M3.2.0,M11.1.0",
        "EST5EDT,M0.2.0,M11.1.0",
        "EST5EDT,M13.2.0,M11.1.0",
        "EST5EDT,M3.0.0,M11.1.0",
        "EST5EDT,M3.6.0,M11.1.0",
        "EST5EDT,M3.2.7,M11.1.0",
        "EST5EDT,M3.2,M11.1.0",
        "EST5EDT,M3..0,M11.1.0",
        "EST5EDT,M.2.0,M11.1.0",
        "EST5EDT,J0,J100",
        "EST5EDT,J366,J100",
        "EST5EDT,366,100",
        "EST5EDT,-1,100",
        "EST5EDT,M3.2.0/,M11.1.0",
        "EST5EDT,M3.2.0/168,M11.1.0",
        "EST5EDT,M3.2.0/2:3,M11.1.0",
        "EST5EDT,M3.2.0/2:00:30,M11.1.0",
        "EST5EDT,M3.2.0,M11.1.0/x",
        "EST5EDT,m3.2.0,M11.1.0",
        "EST5EDT,j60,M11.1.0",
        "EST5EDT,M3.2.0 ,M11.1.0",
        "EST5EDT,M3.2.0,M11.1.0junk",
        // Offsets: -12:00 to +14:00, and +15:00 in daylight time.
        "XXX12:01",
        "XXX-14:01",
        "XXX-14YYY-15:01",
        "XXX12YYY13",
        "XXX24",
        "XXX-24",
        // A digit too many in any field.
        "AEST-10AEDT,M10.1.0,M4.1.03",
        "EST5EDT,M3.2.0,M10.5.06",
        "EST5EDT,M3.02.0,M11.1.0",
        "EST5EDT,M003.2.0,M11.1.0",
        "EST5EDT,M3.2.00,M11.1.0",
        "EST5EDT,J0060,M11.1.0",
        "EST5EDT,0060,M11.1.0",
        "EST5EDT,M3.2.0/0002,M11.1.0",
        "EST5EDT,M3.2.0/2:000,M11.1.0",
        "XXX-014",
        "<-11>011",
        "XXX005",
        "XXX5YYY004",
        "+014",
        "005",
        "-5:300",
        // A change time past 167:00.
        "EST5EDT,M3.2.0/167:01,M11.1.0",
        "EST5EDT,M3.2.0,M11.1.0/-167:01",
        "EST5EDT,M3.2.0/167:59,M11.1.0",
    };
    for (const char* text : cases) {
        ZoneRule z;
        EXPECT_EQ(kZoneBad, ZoneRead(text, &z)) << text;
    }
}

// Every value the manual and the README show as an example.
TEST(ZoneRead, TakesEveryValueTheDocumentsShow) {
    const char* const shown[] = {
        "-5",
        "0",
        "+1",
        "+9",
        "+5:30",
        "+5:45",
        "-3:30",
        "+9:30",
        "+12:45",
        "EST5EDT,M3.2.0,M11.1.0",
        "CST6CDT,M3.2.0,M11.1.0",
        "MST7MDT,M3.2.0,M11.1.0",
        "MST7",
        "PST8PDT,M3.2.0,M11.1.0",
        "NST3:30NDT,M3.2.0,M11.1.0",
        "GMT0BST,M3.5.0/1,M10.5.0",
        "WET0WEST",
        "CET-1CEST,M3.5.0,M10.5.0/3",
        "EET-2EEST,M3.5.0/3,M10.5.0/4",
        "IST-5:30",
        "<+0545>-5:45",
        "AEST-10AEDT,M10.1.0,M4.1.0/3",
        "ACST-9:30ACDT,M10.1.0,M4.1.0/3",
        "AEST-10",
        "NZST-12NZDT,M9.5.0,M4.1.0/3",
        "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
        "UTC",
        "GMT",
    };
    for (const char* text : shown) {
        ZoneRule z;
        EXPECT_NE(kZoneBad, ZoneRead(text, &z)) << text;
    }
}

// The C library's reading of the same TZ rule, as a reference: minutes
// added to UTC at `utcMinute` from 1980.
class LibcZone {
public:
    // TZ belongs to the whole process, so the rule holds for other code until the destructor puts
    // the old value back. The text is copied first because setenv may invalidate the pointer that
    // getenv returned.
    explicit LibcZone(const char* rule) {
        const char* old = getenv("TZ");
        saved_ = old != nullptr;
        if (saved_) old_ = old;
        setenv("TZ", rule, 1);
        // localtime_r isn't required to look at TZ again by itself, so the library is told here.
        tzset();
    }
    // An unset TZ and an empty one mean different things to the library, so the flag decides
    // between setting and unsetting.
    ~LibcZone() {
        if (saved_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    int Offset(int32_t utcMinute) const {
        // 64-bit arithmetic is needed: the last minute times 60 is 2831155140, past the range of
        // int32_t.
        time_t t = static_cast<time_t>(kUnix1980 + int64_t{utcMinute} * 60);
        struct tm tm;
        localtime_r(&t, &tm);
        return static_cast<int>(tm.tm_gmtoff / 60);
    }

private:
    bool saved_;
    std::string old_;
};

// Hour by hour from 1980 to the calendar's end, and minute by minute in
// every hour at whose ends either reading changes.
TEST(ZoneOffsetAt, AgreesWithTheCLibraryAtEveryTransitionFrom1980To2069) {
    // Beside common zones the list has odd shapes: daylight time across the new year, a daylight
    // offset below standard, dates by day number, and times outside the day. M3.4.4/26 is 26 hours
    // into the fourth Thursday of March, so 02:00 on Friday; M3.5.0/-2 is 22:00 on the Saturday
    // before the last Sunday.
    const char* const rules[] = {
        "EST5EDT,M3.2.0,M11.1.0",
        "PST8PDT,M3.2.0,M11.1.0",
        "CET-1CEST,M3.5.0,M10.5.0/3",
        "GMT0BST,M3.5.0/1,M10.5.0",
        "AEST-10AEDT,M10.1.0,M4.1.0/3",
        "ACST-9:30ACDT,M10.1.0,M4.1.0/3",
        "NZST-12NZDT,M9.5.0,M4.1.0/3",
        "NST3:30NDT,M3.2.0,M11.1.0",
        "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
        "IST-1GMT0,M10.5.0,M3.5.0/1",
        "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
        "IST-2IDT,M3.4.4/26,M10.5.0",
        "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
        "AAA3BBB,J60,J300/1:30",
        "AAA-3BBB,59,300/23:59",
        "AAA3BBB2,M2.5.0/0,M12.5.6/20",
        "<-11>11<-10>,M3.2.0,M11.1.0",
        "<+14>-14<+15>,M3.2.0,M11.1.0",
    };
    for (const char* rule : rules) {
        ZoneRule z;
        ASSERT_EQ(kZoneRule, ZoneRead(rule, &z)) << rule;
        LibcZone libc(rule);
        // At most five reports per rule: both loops stop at that count, so a wrong rule doesn't
        // flood the output.
        int mismatches = 0;
        int previousOurs = ZoneOffsetAt(&z, 0), previousLibc = libc.Offset(0);
        for (int32_t hour = 60; hour <= kLastMinute && mismatches < 5; hour += 60) {
            int ours = ZoneOffsetAt(&z, hour), theirs = libc.Offset(hour);
            // A change in either reading since the last full hour starts the close look. The
            // variable hour counts minutes: at 120 the loop covers 61 to 120, as 60 was compared
            // one step earlier.
            if (ours != previousOurs || theirs != previousLibc) {
                for (int32_t m = hour - 59; m <= hour && mismatches < 5; m++) {
                    int o = ZoneOffsetAt(&z, m), t = libc.Offset(m);
                    if (o != t) {
                        mismatches++;
                        time_t at = static_cast<time_t>(kUnix1980 + int64_t{m} * 60);
                        char when[32];
                        strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", gmtime(&at));
                        ADD_FAILURE() << rule << " at " << when << ": " << o << ", C library " << t;
                    }
                }
            } else if (ours != theirs) {
                mismatches++;
                ADD_FAILURE() << rule << " at hour " << hour / 60 << ": " << ours << ", C library "
                              << theirs;
            }
            previousOurs = ours;
            previousLibc = theirs;
        }
    }
}

// Transitions are placed in the year of the local standard time; one at
// 24:00 on 31 December still ends that year's daylight time.
TEST(ZoneOffsetAt, ATransitionAtTheEndOfTheYearCountsForThatYear) {
    // Standard is -180 and daylight -120. The last Saturday of December 1983 is the 31st, and
    // 24:00 in daylight time is 23:00 in standard time, still in 1983.
    ZoneRule z;
    ASSERT_EQ(kZoneRule, ZoneRead("AAA3BBB2,M2.5.0/0,M12.5.6/24", &z));
    // Saturday 31 December 1983, 24:00 in daylight time: 02:00 UTC.
    const int32_t kNewYear1984 = (365 * 4 + 1) * 1440;
    // 01:59 UTC is already in 1984, but it is 22:59 on 31 December in standard time. Taking the
    // UTC year would put this minute before the February start of 1984 and give -180 too early.
    EXPECT_EQ(-120, ZoneOffsetAt(&z, kNewYear1984 + 119));
    EXPECT_EQ(-180, ZoneOffsetAt(&z, kNewYear1984 + 120));
}

TEST(ZoneOffsetAt, HoursAndRulesWithoutDaylightTimeAreOneOffset) {
    // The last text names daylight time and dates, but both its offsets are 300 minutes behind
    // UTC, so the dates make no difference.
    for (const char* text : {"-5", "+5:45", "IST-5:30", "XXX5YYY5,M3.2.0,M11.1.0"}) {
        ZoneRule z;
        ASSERT_NE(kZoneBad, ZoneRead(text, &z)) << text;
        // One day before the calendar's start and one after its end are asked for too, and must
        // give the same offset.
        for (int32_t m : {-1440, 0, 1000000, kLastMinute + 1440})
            EXPECT_EQ(z.standard, ZoneOffsetAt(&z, m)) << text;
    }
}

}  // namespace
