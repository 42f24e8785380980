// Setting the clocks at a measured instant: the DOS clock's tick edges and
// the CMOS clock's changes of second in phase with the second set, the
// register forms the CMOS clock keeps, and the fallbacks where the timer
// or the clock does not allow it, with their console lines.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <functional>
#include <string>

#include "app/clockreport.h"
#include "clocks/clockset.h"
#include "config/parmfile.h"
#include "config/settings.h"
#include "platform/sim/machine.h"
#include "tests/support/clockphase.h"

namespace {

const char kWasNow[] = "\nWas 10/09/1995 10:41:17\n\nNow 10/10/1995 10:45:00\n";

struct SetAt {
    TrueSecond second;
    uint64_t took;  // cycles SetClocksAt ran
};

// The DOS clock a day and a few minutes behind; the clocks set to `t`, a
// second that began `ago` cycles before the call.
class PhasePc {
public:
    PhasePc() {
        ParmTableReset();
        m.SetDosDate(1995, 10, 9);
        m.SetDosTime(10, 41, 17);
        m.AdvanceBy(12345);
        m.console.clear();
    }
    ~PhasePc() { ParmTableReset(); }

    SetAt Set(const TimeFields& t, uint64_t ago = 0) {
        const Instant at = ReadInstant();
        // The instant's own cycle: its tick's edge and the cycles since.
        SetAt r;
        r.second.beganAt = m.NextTickTime() - 65536 + at.cycles;
        r.second.secondOfDay = (t.hour * 60 + t.minute) * 60 + t.second;
        m.AdvanceBy(ago);
        const uint64_t start = m.Now();
        ShowClockReport(SetClocksAt(&t, at), &t);
        r.took = m.Now() - start;
        return r;
    }

    sim::Machine m;
};

const TimeFields k1045 = {1995, 10, 10, 10, 45, 0};

TEST(SetClocksAt, PutsBothClocksInPhaseWithTheSecond) {
    struct Case {
        const char* name;
        uint64_t ago;        // the mark's age at the call
        uint64_t rtcUpdate;  // the CMOS clock's own next update, from the call
    } cases[] = {
        {"the mark just read", 0, 300000},
        {"a mark 1.5 s old", sim::kCyclesPerSecond * 3 / 2, 900000},
        {"a tick edge due at the call", 65536 - 12345 - 40, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhasePc pc;
        pc.m.rtc.SetNextUpdate(pc.m.Now() + c.rtcUpdate);
        const SetAt r = pc.Set(k1045, c.ago);
        const std::string tail(kWasNow + 24);
        const std::string& out = pc.m.console;
        ASSERT_GE(out.size(), tail.size());
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
        EXPECT_LT(fabs(CmosChangeErrorMs(pc.m, r.second)), 2.0);
        pc.m.AdvanceTo(pc.m.rtc.NextUpdate() + 3000);
        EXPECT_EQ(CmosSecondOfDay(pc.m), TrueSecondOfDay(r.second, pc.m.Now()));
        // The restart lands within one port access (10 us here) of the edge.
        for (int edge = 0; edge < 3; edge++) EXPECT_LT(fabs(DosEdgeErrorMs(pc.m, r.second)), 0.01);
        EXPECT_EQ(pc.m.DosDateNow().day, 10);
        EXPECT_EQ(pc.m.AsFoundReport(), "");
        // Half a second to the release and half to the first update, at most.
        EXPECT_LT(r.took, 2 * sim::kCyclesPerSecond);
    }
}

// Wherever the CMOS clock's own update falls, also in progress when the
// program comes to write it.
TEST(SetClocksAt, AnUpdateInProgressIsWaitedOut) {
    for (uint64_t ms = 0; ms < 140; ms++) {
        SCOPED_TRACE(ms);
        PhasePc pc;
        pc.m.rtc.SetNextUpdate(pc.m.Now() + sim::MillisecondsToCycles(ms));
        const SetAt r = pc.Set(k1045);
        EXPECT_EQ(pc.m.console, kWasNow);
        EXPECT_LT(fabs(CmosChangeErrorMs(pc.m, r.second)), 2.0);
    }
}

// The forms register B states are kept and written in: BCD or binary,
// 24- or 12-hour, and read back so: no "CMOS clock not set". The century
// byte is the BIOS's, in BCD whatever the clock's form.
TEST(SetClocksAt, TheClockKeepsItsFormAndTheCentury) {
    struct Form {
        uint8_t b;
        TimeFields t;
        uint8_t hours, century;  // the registers once the second has changed
    } forms[] = {
        {RTC_B_24H, {1995, 10, 10, 10, 45, 0}, 0x10, 0x19},
        {RTC_B_24H | RTC_B_DM, {1995, 10, 10, 22, 45, 0}, 22, 0x19},
        {0, {1995, 10, 10, 22, 45, 0}, 0x80 | 0x10, 0x19},
        {RTC_B_DM, {1995, 10, 10, 12, 15, 0}, 0x80 | 12, 0x19},
        {0, {1995, 10, 10, 0, 15, 0}, 0x12, 0x19},
        {RTC_B_24H, {1999, 12, 31, 23, 59, 59}, 0x00, 0x20},
        {RTC_B_DM, {1999, 12, 31, 23, 59, 59}, 12, 0x20},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.b);
        SCOPED_TRACE(f.t.hour);
        PhasePc pc;
        pc.m.rtc.SetReg(RTC_REG_B, f.b | RTC_B_DSE);
        const SetAt r = pc.Set(f.t);
        EXPECT_EQ(pc.m.console.find("clock set to the"), std::string::npos) << pc.m.console;
        EXPECT_EQ(pc.m.console.find("clock not set"), std::string::npos) << pc.m.console;
        pc.m.AdvanceTo(pc.m.rtc.NextUpdate() + 3000);
        // The chip's own daylight saving off, as the BIOS is told.
        EXPECT_EQ(pc.m.rtc.Reg(RTC_REG_B), f.b);
        EXPECT_EQ(CmosSecondOfDay(pc.m), TrueSecondOfDay(r.second, pc.m.Now()));
        EXPECT_EQ(pc.m.rtc.Reg(RTC_CENTURY), f.century);
        const uint64_t secondsOn = (pc.m.Now() - r.second.beganAt) / sim::kCyclesPerSecond;
        // Hours as of the second set (every case stays within its hour
        // but the last two, which move on to midnight).
        if (f.t.second + secondsOn < 60) {
            EXPECT_EQ(pc.m.rtc.Reg(RTC_HOURS), f.hours);
        }
        if (f.t.year == 1999) {
            EXPECT_EQ(pc.m.rtc.Value(RTC_DAY), 1);
            EXPECT_EQ(pc.m.rtc.Value(RTC_MONTH), 1);
            EXPECT_EQ(pc.m.rtc.Value(RTC_YEAR), 0);
            EXPECT_EQ(pc.m.rtc.Reg(RTC_HOURS), f.hours);
        }
        EXPECT_LT(fabs(CmosChangeErrorMs(pc.m, r.second)), 2.0);
    }
}

// Where the timer or the clock does not allow it: set as SetClocks sets
// them, and said.
TEST(SetClocksAt, FallsBackToTheTickAndTheSecond) {
    struct Case {
        const char* name;
        std::function<void(sim::Machine&)> shape;
        const char* lines;
        bool dosInPhase, cmosInPhase;
    } cases[] = {
        {"channel 0 sped up", [](sim::Machine& m) { m.pit.Program(3, 16384); },
         "DOS clock set to the tick\nCMOS clock set to the second\n", false, false},
        {"channel 0 in mode 2 sped up", [](sim::Machine& m) { m.pit.Program(2, 16384); },
         "DOS clock set to the tick\nCMOS clock set to the second\n", false, false},
        {"no clock at 70h", [](sim::Machine& m) { m.rtc.kind = sim::Rtc146818::Kind::Absent; },
         "CMOS clock not set\n", true, false},
        {"a clock whose divider only pauses it",
         [](sim::Machine& m) { m.rtc.kind = sim::Rtc146818::Kind::PausesOnly; },
         "CMOS clock set to the second\n", true, false},
        {"a clock that ignores writes (DOSBox)", [](sim::Machine& m) { m.cmos.ignoresSets = true; },
         "CMOS clock not set\n", true, false},
        {"a clock whose divider is not running",
         [](sim::Machine& m) { m.rtc.SetReg(RTC_REG_A, 0x06); }, "CMOS clock not set\n", true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhasePc pc;
        // The CMOS clock's seconds 300 ms off the true ones.
        pc.m.rtc.SetNextUpdate(pc.m.Now() + sim::MillisecondsToCycles(300));
        c.shape(pc.m);
        pc.m.MarkAsFound();
        const SetAt r = pc.Set(k1045);
        EXPECT_EQ(pc.m.console, std::string(kWasNow) + c.lines);
        EXPECT_EQ(pc.m.AsFoundReport(), "");
        if (pc.m.rtc.Present() && pc.m.rtc.Running()) {
            EXPECT_EQ(fabs(CmosChangeErrorMs(pc.m, r.second)) < 2.0, c.cmosInPhase);
        }
        if (c.dosInPhase) {
            EXPECT_LT(fabs(DosEdgeErrorMs(pc.m, r.second)), 1.0);
        } else {
            // Set as DOS sets it: the reload the program chose stays.
            EXPECT_EQ(pc.m.DosTimeNow().second, 0);
            EXPECT_EQ(pc.m.DosTimeNow().minute, 45);
        }
        // No fallback waits for the clock's release.
        if (!c.cmosInPhase && !c.dosInPhase) {
            EXPECT_LT(r.took, sim::kCyclesPerSecond / 5);
        }
    }
}

// The server is given the second that runs when its turn comes, after the
// CMOS clock's wait: 10:45:01 for a mark 1.5 s old, and later.
TEST(SetClocksAt, TheServerGetsTheSecondThatRunsThen) {
    PhasePc pc;
    for (ParmEntry* row = ParmTable; row->key != nullptr; row++) {
        if (strcmp(row->key, "SetServer") == 0) strcpy(row->value, "y");
    }
    ASSERT_EQ(DeriveSettings(ParmTable, &gSettings), kSettingsDerived);
    pc.m.netware.loaded = true;
    const SetAt r = pc.Set(k1045, sim::kCyclesPerSecond * 3 / 2);
    ParmTableReset();
    ASSERT_EQ(DeriveSettings(ParmTable, &gSettings), kSettingsDerived);
    ASSERT_EQ(pc.m.netware.requests.size(), 1u);
    const std::vector<uint8_t>& packet = pc.m.netware.requests[0].packet;
    ASSERT_EQ(packet.size(), 9u);
    const int64_t sent = (packet[6] * 60 + packet[7]) * 60 + packet[8];
    // Whole seconds: it was that second, or the next had just begun.
    const int64_t atEnd = TrueSecondOfDay(r.second, pc.m.Now());
    EXPECT_GE(sent, atEnd - 1);
    EXPECT_LE(sent, atEnd);
    EXPECT_GE(sent, 10 * 3600 + 45 * 60 + 2);
}

// Just before midnight the restart's tick lies in the next day: the DOS
// date moves on with it.
TEST(SetClocksAt, ASecondJustBeforeMidnight) {
    PhasePc pc;
    const TimeFields t = {1995, 10, 9, 23, 59, 59};
    const SetAt r = pc.Set(t, sim::kCyclesPerSecond - 20000);
    EXPECT_EQ(pc.m.console, "\nWas 10/09/1995 10:41:17\n\nNow 10/09/1995 23:59:59\n");
    EXPECT_EQ(pc.m.DosDateNow().day, 10);
    const TrueSecond next = {0, r.second.beganAt + sim::kCyclesPerSecond};
    EXPECT_LT(pc.m.TickCount(), 40u);
    EXPECT_LT(fabs(DosEdgeErrorMs(pc.m, next)), 1.0);
    EXPECT_LT(fabs(CmosChangeErrorMs(pc.m, next)), 2.0);
    EXPECT_EQ(pc.m.rtc.Value(RTC_DAY), 10);
}

}  // namespace
