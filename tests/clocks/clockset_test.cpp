// Clock setting on the simulated PC: the DOS clock, the CMOS bytes, the
// NetWare request packet and the console lines.
#include "clocks/clockset.h"
#include "clocks/reading.h"
#include "clocks/server.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/clockreport.h"
#include "config/parmfile.h"
#include "config/settings.h"
#include "platform/sim/machine.h"
#include "tests/support/tempdir.h"

namespace {

// The setting as the run makes it: set, then the report on the console.
ClockReport SetAndShow(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                       int16_t second) {
    const TimeFields now = {year, month, day, hour, minute, second};
    const ClockReport report = SetClocks(&now);
    ShowClockReport(report, &now);
    return report;
}

using Bytes = std::vector<uint8_t>;

Bytes CmosTime(const sim::Machine& m) {
    return {m.cmos.time.ch, m.cmos.time.cl, m.cmos.time.dh, m.cmos.time.dl};
}
Bytes CmosDate(const sim::Machine& m) {
    return {m.cmos.date.ch, m.cmos.date.cl, m.cmos.date.dh, m.cmos.date.dl};
}

// The DOS clock a day and a few minutes behind, the built-in parameters.
class ClockPc {
public:
    ClockPc() {
        ParmTableReset();
        m.SetDosDate(1995, 10, 9);
        m.SetDosTime(10, 41, 17);
        m.console.clear();
    }
    ~ClockPc() { ParmTableReset(); }

    // The row's value, and the settings derived from the table.
    static void SetServer(const char* value) {
        for (ParmEntry* row = ParmTable; row->key != nullptr; row++) {
            if (strcmp(row->key, "SetServer") == 0) {
                ASSERT_LT(strlen(value), row->size);
                strcpy(row->value, value);
            }
        }
        ASSERT_EQ(DeriveSettings(ParmTable, &gSettings), kSettingsDerived);
    }

    sim::Machine m;
};

struct Case {
    int16_t year, month, day, hour, minute, second;
    Bytes cmosTime, cmosDate, packet;
    std::string now;
};

const Case kCases[] = {
    {1995,
     10,
     10,
     10,
     45,
     0,
     {0x10, 0x45, 0x00, 0x00},
     {0x19, 0x95, 0x10, 0x10},
     {0x07, 0x00, 0xCA, 0x5F, 0x0A, 0x0A, 0x0A, 0x2D, 0x00},
     "10/10/1995 10:45:00"},
    {2001,
     1,
     1,
     0,
     0,
     5,
     {0x00, 0x00, 0x05, 0x00},
     {0x20, 0x01, 0x01, 0x01},
     {0x07, 0x00, 0xCA, 0x01, 0x01, 0x01, 0x00, 0x00, 0x05},
     "01/01/2001 00:00:05"},
    {1999,
     12,
     31,
     23,
     59,
     59,
     {0x23, 0x59, 0x59, 0x00},
     {0x19, 0x99, 0x12, 0x31},
     {0x07, 0x00, 0xCA, 0x63, 0x0C, 0x1F, 0x17, 0x3B, 0x3B},
     "12/31/1999 23:59:59"},
    {2000,
     2,
     29,
     11,
     45,
     0,
     {0x11, 0x45, 0x00, 0x00},
     {0x20, 0x00, 0x02, 0x29},
     {0x07, 0x00, 0xCA, 0x00, 0x02, 0x1D, 0x0B, 0x2D, 0x00},
     "02/29/2000 11:45:00"},
    {1980,
     1,
     1,
     0,
     0,
     0,
     {0x00, 0x00, 0x00, 0x00},
     {0x19, 0x80, 0x01, 0x01},
     {0x07, 0x00, 0xCA, 0x50, 0x01, 0x01, 0x00, 0x00, 0x00},
     "01/01/1980 00:00:00"},
    {2069,
     9,
     17,
     7,
     8,
     9,
     {0x07, 0x08, 0x09, 0x00},
     {0x20, 0x69, 0x09, 0x17},
     {0x07, 0x00, 0xCA, 0x45, 0x09, 0x11, 0x07, 0x08, 0x09},
     "09/17/2069 07:08:09"},
};

TEST(SetClocks, SetsEveryClockAndShowsWasAndNow) {
    for (const Case& c : kCases) {
        ClockPc pc;
        pc.SetServer("y");
        pc.m.netware.loaded = true;
        SetAndShow(c.year, c.month, c.day, c.hour, c.minute, c.second);

        const sim::CalendarDate date = pc.m.DosDateNow();
        const sim::ClockTime time = pc.m.DosTimeNow();
        EXPECT_EQ(date.year, c.year) << c.now;
        EXPECT_EQ(date.month, c.month) << c.now;
        EXPECT_EQ(date.day, c.day) << c.now;
        EXPECT_EQ(time.hour, c.hour) << c.now;
        EXPECT_EQ(time.minute, c.minute) << c.now;
        EXPECT_EQ(time.second, c.second) << c.now;
        EXPECT_LE(time.hundredths, 10) << c.now << ": set with 0 hundredths";

        EXPECT_EQ(CmosTime(pc.m), c.cmosTime) << c.now;
        EXPECT_EQ(CmosDate(pc.m), c.cmosDate) << c.now;
        EXPECT_EQ(pc.m.cmos.timeSets, 1) << c.now;
        EXPECT_EQ(pc.m.cmos.dateSets, 1) << c.now;

        ASSERT_EQ(pc.m.netware.requests.size(), 1u) << c.now;
        EXPECT_EQ(pc.m.netware.requests[0].function, 0xE3) << c.now;
        EXPECT_EQ(pc.m.netware.requests[0].packet, c.packet) << c.now;

        EXPECT_EQ(pc.m.console, "\nWas 10/09/1995 10:41:17\n\nNow " + c.now + "\n") << c.now;
    }
}

// The hour handed over already holds a daylight saving hour; the CMOS
// clock is told it keeps standard time.
TEST(SetClocks, CmosDaylightFlagStaysClearWithDaylightSaving) {
    ClockPc pc;
    ParmTableReset();
    for (ParmEntry* row = ParmTable; row->key != nullptr; row++) {
        if (strcmp(row->key, "Daylight") == 0) strcpy(row->value, "y");
    }
    SetAndShow(1995, 10, 10, 11, 45, 0);
    EXPECT_EQ(CmosTime(pc.m), (Bytes{0x11, 0x45, 0x00, 0x00}));
}

TEST(SetClocks, WasShowsTheDosClockBeforeTheSetting) {
    ClockPc pc;
    pc.m.SetDosDate(1994, 1, 5);
    pc.m.SetDosTime(3, 4, 5, 50);
    SetAndShow(1995, 10, 10, 10, 45, 0);
    EXPECT_EQ(pc.m.console, "\nWas 01/05/1994 03:04:05\n\nNow 10/10/1995 10:45:00\n");
}

// DOS refuses what is no time or date; that clock stays as it was, the
// line still shows the value asked for, and a line says it was not set. No
// tick count stands in for a time that is none. The CMOS takes the bytes as
// given.
TEST(SetClocks, DosRefusalLeavesThatClock) {
    struct Refusal {
        int16_t month, day, hour;
        uint8_t cmosHour;
        bool timeTaken, dateTaken;
        int tickSets;  // a valid time is set again as the tick count
        std::string now;
    } cases[] = {
        {10, 10, 24, 0x24, false, true, 0, "10/10/1995 24:45:00"},
        {2, 30, 10, 0x10, true, false, 1, "02/30/1995 10:45:00"},
        {13, 1, 99, 0x99, false, false, 0, "13/01/1995 99:45:00"},
    };
    for (const Refusal& c : cases) {
        ClockPc pc;
        SetAndShow(1995, c.month, c.day, c.hour, 45, 0);
        const sim::CalendarDate date = pc.m.DosDateNow();
        const sim::ClockTime time = pc.m.DosTimeNow();
        if (c.timeTaken) {
            EXPECT_EQ(time.hour * 100 + time.minute, 1045) << c.now;
        } else {
            EXPECT_EQ(time.hour * 10000 + time.minute * 100 + time.second, 104117) << c.now;
        }
        if (c.dateTaken) {
            EXPECT_EQ(date.month * 100 + date.day, c.month * 100 + c.day) << c.now;
        } else {
            EXPECT_EQ(date.month * 100 + date.day, 1009) << c.now;
        }
        EXPECT_EQ(pc.m.cmos.time.ch, c.cmosHour) << c.now;
        EXPECT_EQ(pc.m.biosTickSets, c.tickSets) << c.now;
        EXPECT_EQ(pc.m.console,
                  "\nWas 10/09/1995 10:41:17\n\nNow " + c.now + "\nDOS clock not set\n")
            << c.now;
    }
}

// Each clock is read back: where DOS did not take a valid time, the tick
// count it keeps its time in is set; a clock that still shows another value
// gets a line of its own. The exit status is the caller's (0).
TEST(SetClocks, ReadsEachClockBackAndSaysWhichDidNotTakeIt) {
    using Dos = sim::Machine::DosTimeSetting;
    struct Pc {
        const char* name;
        Dos dos;
        bool cmosIgnores, cmosStopped;
        int16_t year;
        int tickSets;
        bool dosSet, cmosSet;
        std::string lines;
    } cases[] = {
        {"as DOS and the BIOS do", Dos::Applies, false, false, 1995, 0, true, true, ""},
        {"DOS refuses the time", Dos::Refuses, false, false, 1995, 1, true, true, ""},
        {"DOS ignores the time (DOSBox)", Dos::Ignores, false, false, 1995, 1, true, true, ""},
        {"BIOS ignores 03h and 05h", Dos::Applies, true, false, 1995, 0, true, false,
         "CMOS clock not set\n"},
        {"DOSBox: both", Dos::Ignores, true, false, 1995, 1, true, false, "CMOS clock not set\n"},
        {"CMOS clock stopped", Dos::Applies, false, true, 1995, 0, true, false,
         "CMOS clock not set\n"},
        // DOS keeps no date beyond 2099: the time is taken, the date is not,
        // and the tick count cannot mend the date.
        {"DOS refuses the date", Dos::Applies, false, false, 2100, 1, false, true,
         "DOS clock not set\n"},
        {"nothing takes anything", Dos::Refuses, true, false, 2100, 1, false, false,
         "DOS clock not set\nCMOS clock not set\n"},
    };
    for (const Pc& c : cases) {
        ClockPc pc;
        pc.m.dosTimeSetting = c.dos;
        pc.m.cmos.ignoresSets = c.cmosIgnores;
        pc.m.cmos.stopped = c.cmosStopped;
        const Bytes cmosBefore = CmosTime(pc.m);
        const ClockReport report = SetAndShow(c.year, 10, 10, 10, 45, 0);
        // Unphased: what took is set as asked.
        EXPECT_EQ(report.dos, c.dosSet ? kClockSet : kClockNotSet) << c.name;
        EXPECT_EQ(report.cmos, c.cmosSet ? kClockSet : kClockNotSet) << c.name;
        EXPECT_EQ(report.server, kClockNotAsked) << c.name;

        EXPECT_EQ(pc.m.biosTickSets, c.tickSets) << c.name;
        const sim::ClockTime time = pc.m.DosTimeNow();
        const sim::CalendarDate date = pc.m.DosDateNow();
        // 10:45:00 is 704,591.37 ticks: 704,591 reads a tick's fraction early.
        // The clock has moved on by a tick or so since.
        const int shown = time.hour * 10000 + time.minute * 100 + time.second;
        if (c.tickSets > 0) {
            EXPECT_EQ(pc.m.biosTicksSetTo, 704591u) << c.name;
            EXPECT_TRUE(shown == 104459 || shown == 104500) << c.name << ": " << shown;
        } else {
            EXPECT_EQ(shown, 104500) << c.name;
        }
        EXPECT_EQ(date.year == c.year && date.month == 10 && date.day == 10, c.dosSet) << c.name;
        EXPECT_EQ(CmosTime(pc.m), c.cmosIgnores ? cmosBefore : Bytes({0x10, 0x45, 0x00, 0x00}))
            << c.name;

        char now[40];
        snprintf(now, sizeof now, "\nNow 10/10/%d 10:45:00\n", c.year);
        EXPECT_EQ(pc.m.console, "\nWas 10/09/1995 10:41:17\n" + std::string(now) + c.lines)
            << c.name;
    }
}

// What "took" means, shown on a CMOS clock that keeps what it held (the
// setting is ignored): the date set, and from one second before to two
// seconds after the time set; past midnight the date has moved on.
TEST(SetClocks, AClockTookTheValueWithinASecondBeforeToTwoAfter) {
    struct Held {
        Bytes date, time;
        int16_t year, month, day, hour, minute, second;
        bool took;
    } cases[] = {
        {{0x19, 0x95, 0x10, 0x10}, {0x10, 0x45, 0x00, 0}, 1995, 10, 10, 10, 45, 0, true},
        {{0x19, 0x95, 0x10, 0x10}, {0x10, 0x44, 0x59, 0}, 1995, 10, 10, 10, 45, 0, true},
        {{0x19, 0x95, 0x10, 0x10}, {0x10, 0x44, 0x58, 0}, 1995, 10, 10, 10, 45, 0, false},
        {{0x19, 0x95, 0x10, 0x10}, {0x10, 0x45, 0x02, 0}, 1995, 10, 10, 10, 45, 0, true},
        {{0x19, 0x95, 0x10, 0x10}, {0x10, 0x45, 0x03, 0}, 1995, 10, 10, 10, 45, 0, false},
        {{0x19, 0x95, 0x10, 0x10}, {0x11, 0x45, 0x00, 0}, 1995, 10, 10, 10, 45, 0, false},
        {{0x19, 0x95, 0x10, 0x09}, {0x10, 0x45, 0x00, 0}, 1995, 10, 10, 10, 45, 0, false},
        {{0x20, 0x95, 0x10, 0x10}, {0x10, 0x45, 0x00, 0}, 1995, 10, 10, 10, 45, 0, false},
        {{0x20, 0x00, 0x01, 0x01}, {0x00, 0x00, 0x01, 0}, 1999, 12, 31, 23, 59, 59, true},
        {{0x20, 0x00, 0x01, 0x01}, {0x00, 0x00, 0x02, 0}, 1999, 12, 31, 23, 59, 59, false},
        {{0x19, 0x99, 0x12, 0x31}, {0x23, 0x59, 0x59, 0}, 2000, 1, 1, 0, 0, 0, true},
        {{0x19, 0x99, 0x12, 0x31}, {0x23, 0x59, 0x58, 0}, 2000, 1, 1, 0, 0, 0, false},
    };
    for (const Held& c : cases) {
        ClockPc pc;
        pc.m.cmos.ignoresSets = true;
        const uint8_t held[7][2] = {{RTC_CENTURY, c.date[0]}, {RTC_YEAR, c.date[1]},
                                    {RTC_MONTH, c.date[2]},   {RTC_DAY, c.date[3]},
                                    {RTC_HOURS, c.time[0]},   {RTC_MINUTES, c.time[1]},
                                    {RTC_SECONDS, c.time[2]}};
        for (const auto& r : held) pc.m.rtc.SetReg(r[0], r[1]);
        SetAndShow(c.year, c.month, c.day, c.hour, c.minute, c.second);
        char text[40];
        snprintf(text, sizeof text, "%02X%02X-%02X-%02X %02X:%02X:%02X", c.date[0], c.date[1],
                 c.date[2], c.date[3], c.time[0], c.time[1], c.time[2]);
        EXPECT_EQ(pc.m.console.find("CMOS clock not set") == std::string::npos, c.took)
            << text << pc.m.console;
        EXPECT_EQ(pc.m.console.find("DOS clock not set"), std::string::npos) << text;
    }
}

TEST(SetClocks, SetServerValue) {
    struct Value {
        const char* value;
        bool sent;
    } cases[] = {
        {"n", false}, {"N", false}, {"", false}, {" ", false},
        {"x", false}, {"y", true},  {"Y", true},
    };
    for (const Value& c : cases) {
        ClockPc pc;
        pc.SetServer(c.value);
        pc.m.netware.loaded = true;
        SetAndShow(1995, 10, 10, 10, 45, 0);
        EXPECT_EQ(pc.m.netware.calls, c.sent ? 1 : 0) << "'" << c.value << "'";
        EXPECT_EQ(pc.m.netware.connectionAsked, c.sent ? 1 : 0) << "'" << c.value << "'";
    }
}

TEST(SetClocks, SetServerYesFromTheParameterFile) {
    TempDir folder;
    ASSERT_FALSE(folder.Path().empty());
    folder.Write("SERVER.CFG", ".SetServer yes\r\n");
    const std::string file = folder.File("SERVER.CFG");

    ClockPc pc;
    ParmFileRead(file.c_str(), ParmTable);
    ASSERT_EQ(DeriveSettings(ParmTable, &gSettings), kSettingsDerived);
    pc.m.netware.loaded = true;
    SetAndShow(1995, 10, 10, 10, 45, 0);
    EXPECT_EQ(pc.m.netware.requests.size(), 1u);
}

// Without the shell DOS answers every request AL = 00h: the shell is asked
// for first, and without it nothing is sent; the other clocks are set as
// usual and the run goes on.
TEST(SetClocks, NoNetWareShell) {
    ClockPc pc;
    pc.SetServer("y");
    SetAndShow(1995, 10, 10, 10, 45, 0);
    EXPECT_EQ(pc.m.netware.connectionAsked, 1);
    EXPECT_EQ(pc.m.netware.calls, 0);
    EXPECT_EQ(pc.m.DosDateNow().day, 10);
    EXPECT_EQ(pc.m.DosTimeNow().minute, 45);
    EXPECT_EQ(pc.m.cmos.date.dl, 0x10);
    EXPECT_EQ(pc.m.cmos.time.cl, 0x45);
    EXPECT_EQ(pc.m.console,
              "\nWas 10/09/1995 10:41:17\n\nNow 10/10/1995 10:45:00\nServer clock not set\n");
}

// Only 00h is done; C6h (no console operator rights) and every other code
// leave the server's clock as it was.
TEST(SetClocks, ShellRefusalIsShownAndTheRunGoesOn) {
    const uint8_t codes[] = {0xC6, 0x01, 0x8C, 0xFF};
    for (uint8_t code : codes) {
        ClockPc pc;
        pc.SetServer("Y");
        pc.m.netware.loaded = true;
        pc.m.netware.completionCode = code;
        SetAndShow(1995, 10, 10, 10, 45, 0);
        EXPECT_EQ(pc.m.netware.requests.size(), 1u) << int{code};
        EXPECT_EQ(pc.m.console,
                  "\nWas 10/09/1995 10:41:17\n\nNow 10/10/1995 10:45:00\nServer clock not set\n")
            << int{code};
        EXPECT_EQ(pc.m.DosTimeNow().minute, 45);
        EXPECT_EQ(pc.m.cmos.time.cl, 0x45);
    }
}

// A shell that has its connection and answers 00h: no message, with any
// connection number.
TEST(SetClocks, ShellThatSetsTheServerClockShowsNothingMore) {
    for (uint8_t connection : {1, 100, 250}) {
        ClockPc pc;
        pc.SetServer("y");
        pc.m.netware.loaded = true;
        pc.m.netware.connection = connection;
        SetAndShow(1995, 10, 10, 10, 45, 0);
        EXPECT_EQ(pc.m.netware.connectionAsked, 1);
        EXPECT_EQ(pc.m.netware.requests.size(), 1u);
        EXPECT_EQ(pc.m.console, "\nWas 10/09/1995 10:41:17\n\nNow 10/10/1995 10:45:00\n");
    }
}

// The year byte counts within 1980-2079: 80-99, then 00-79.
TEST(SetServerClock, YearByteIsTheYearWithinItsCentury) {
    const struct {
        int16_t year;
        uint8_t byte;
    } cases[] = {{1980, 0x50}, {1995, 0x5F}, {1999, 0x63}, {2000, 0x00},
                 {2001, 0x01}, {2069, 0x45}, {2079, 0x4F}};
    for (const auto& c : cases) {
        ClockPc pc;
        pc.m.netware.loaded = true;
        EXPECT_EQ(SetServerClock(c.year, 1, 1, 0, 0, 0), 0x00) << c.year;
        ASSERT_EQ(pc.m.netware.requests.size(), 1u) << c.year;
        EXPECT_EQ(pc.m.netware.requests[0].packet,
                  (Bytes{0x07, 0x00, 0xCA, c.byte, 0x01, 0x01, 0x00, 0x00, 0x00}))
            << c.year;
    }
}

TEST(SetServerClock, GivesTheCompletionCode) {
    ClockPc pc;
    EXPECT_EQ(SetServerClock(1995, 10, 10, 10, 45, 0), 0x00) << "no shell";
    pc.m.netware.loaded = true;
    pc.m.netware.completionCode = 0x9A;
    pc.m.netware.replyData = {0xEE, 0xEE};  // there is no room for it
    EXPECT_EQ(SetServerClock(2001, 1, 1, 0, 0, 5), 0x9A);
    ASSERT_EQ(pc.m.netware.requests.size(), 1u);
    EXPECT_EQ(pc.m.netware.requests[0].packet,
              (Bytes{0x07, 0x00, 0xCA, 0x01, 0x01, 0x01, 0x00, 0x00, 0x05}));
    EXPECT_EQ(pc.m.console, "") << "the caller reports";
}

TEST(ToBcd, TwoDecimalDigits) {
    const int16_t values[] = {0, 1, 9, 10, 19, 20, 45, 59, 80, 95, 99};
    const uint8_t bcd[] = {0x00, 0x01, 0x09, 0x10, 0x19, 0x20, 0x45, 0x59, 0x80, 0x95, 0x99};
    for (size_t i = 0; i < sizeof values / sizeof values[0]; i++) {
        EXPECT_EQ(ToBcd(values[i]), bcd[i]) << values[i];
    }
}

}  // namespace
