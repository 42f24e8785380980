// The CMOS clock after a whole run, as a reader sees it: its new second
// readable (UIP clear, the seconds changed) on the true second, whatever
// the length of its update; read back in the form register B states; its
// ports shared with a resident program, the NMI bit as found, and the
// century only where the BIOS keeps it.
#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <string>

#include "tests/support/clockphase.h"
#include "tests/support/marksecond.h"
#include "tests/support/testpc.h"

namespace {

// Milliseconds that the reader saw the new second after it truly began; the
// second it saw is checked against the true one.
double ReadSecondErrorMs(TestPc& pc, const TrueSecond& t) {
    const uint64_t at = CmosNextSecondReadAt(pc.machine);
    EXPECT_NE(at, UINT64_MAX);
    const uint64_t cps = sim::kCyclesPerSecond;
    int64_t off = int64_t((at - t.beganAt) % cps);
    if (off > int64_t(cps / 2)) off -= int64_t(cps);
    // Just after the change the true second is the one it shows.
    EXPECT_EQ(CmosSecondOfDay(pc.machine), TrueSecondOfDay(t, at + cps / 2));
    return double(off) * 1000.0 / cps;
}

// A run with no fallback line and no clock left unset.
void ExpectEveryClockInPhase(const TestPc& pc) {
    const std::string& out = pc.machine.console;
    EXPECT_EQ(out.find("clock set to the"), std::string::npos) << out;
    EXPECT_EQ(out.find("clock not set"), std::string::npos) << out;
}

// Within a quarter of a millisecond of the DOS clock's second, as the
// program checks it, and the reader's 10-cycle poll.
const double kReadableMs = 0.25 + 10000.0 / sim::kCyclesPerSecond;

TEST(CmosPhase, TheNewSecondIsReadableOnTheTrueSecond) {
    struct Kind {
        const char* name;
        uint64_t updateUs;  // UIP's fall after the update begins
        uint64_t irqLatency;
    } kinds[] = {
        {"the data sheet's update", RTC_UPDATE_US, 0},
        {"the data sheet's update, interrupts up to 1 ms late", RTC_UPDATE_US,
         sim::MillisecondsToCycles(1)},
        // The first release misses; the second uses the update as measured.
        {"a chipset whose update is 500 us", 500, 0},
        {"a chipset with no update time beyond UIP's lead", 0, 0},
    };
    for (const Kind& k : kinds) {
        for (int run = 0; run < 8; run++) {
            SCOPED_TRACE(std::string(k.name) + " run " + std::to_string(run));
            sim::TimeServiceOptions o = TestPc::TypicalService();
            o.phase += uint64_t(run) * 70001;
            TestPc pc(sim::HayesScenario(), o);
            pc.machine.rtc.updateLength = k.updateUs * sim::kCyclesPerSecond / 1000000;
            pc.machine.rtc.SetNextUpdate(uint64_t(run) * 131111 + 5000);
            pc.machine.SetIrqLatency(k.irqLatency, uint32_t(run) + 1);
            ASSERT_EQ(pc.Run(), 0);
            ExpectEveryClockInPhase(pc);
            EXPECT_EQ(pc.AsFoundReport(), "");
            TrueSecond t;
            ASSERT_TRUE(SecondSet(pc, &t));
            // Both clocks on the second as the program measured it (a late
            // interrupt makes that late).
            const double dos = DosEdgeErrorMs(pc.machine, t);
            EXPECT_LT(fabs(ReadSecondErrorMs(pc, t) - dos), kReadableMs);
        }
    }
}

// Register B's forms, kept through the run and read back so; the BIOS
// path (a clock whose divider only pauses it) puts B in its BCD 24-hour form as the AT BIOS's
// int 1Ah 03h does.
TEST(CmosPhase, ReadsBackInTheFormRegisterBStates) {
    struct Form {
        const char* name;
        uint8_t b;
        int utcHour;    // the second set is 5 hours earlier, local
        uint8_t hours;  // the hour register right after the run
        bool viaBios;   // the clock's divider only pauses it
        uint8_t bAfter;
    } forms[] = {
        {"BCD, 24-hour", RTC_B_24H, 15, 0x10, false, RTC_B_24H},
        {"binary, 24-hour", RTC_B_DM | RTC_B_24H, 15, 10, false, RTC_B_DM | RTC_B_24H},
        {"BCD, 12-hour, AM", 0, 15, 0x10, false, 0},
        {"BCD, 12-hour, PM", 0, 3, RTC_HOUR_PM | 0x10, false, 0},
        {"BCD, 12-hour, midnight", 0, 5, 0x12, false, 0},
        {"binary, 12-hour, noon", RTC_B_DM, 17, RTC_HOUR_PM | 12, false, RTC_B_DM},
        {"binary, 12-hour, PM", RTC_B_DM, 3, RTC_HOUR_PM | 10, false, RTC_B_DM},
        {"binary, 12-hour, set through the BIOS", RTC_B_DM, 3, 0x22, true, RTC_B_24H},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        sim::TimeServiceOptions o = TestPc::TypicalService();
        o.startUtc = sim::UtcSeconds(1995, 10, 10, f.utcHour, 44, 59);
        TestPc pc(sim::HayesScenario(), o);
        pc.machine.rtc.SetReg(RTC_REG_B, f.b | RTC_B_DSE);
        if (f.viaBios) pc.machine.rtc.kind = sim::Rtc146818::Kind::PausesOnly;
        pc.machine.MarkAsFound();
        ASSERT_EQ(pc.Run(), 0);
        const std::string& out = pc.machine.console;
        EXPECT_EQ(out.find("clock not set"), std::string::npos) << out;
        EXPECT_EQ(out.find("CMOS clock set to the second") != std::string::npos, f.viaBios) << out;
        EXPECT_EQ(pc.AsFoundReport(), "");
        EXPECT_EQ(pc.machine.rtc.Reg(RTC_REG_B), f.bAfter);
        EXPECT_EQ(pc.machine.rtc.Reg(RTC_HOURS), f.hours);
        TrueSecond t;
        ASSERT_TRUE(SecondSet(pc, &t));
        pc.machine.AdvanceTo(pc.machine.rtc.NextUpdate() + sim::kCyclesPerSecond / 2);
        EXPECT_EQ(CmosSecondOfDay(pc.machine), TrueSecondOfDay(t, pc.machine.Now()));
    }
}

// Another program at the CMOS ports: each index write and its access with
// interrupts off, so that a resident handler's own index cannot come in
// between; the NMI bit written as found where port 70h reads back the
// index the BIOS left, else clear as the AT BIOS leaves it, and never
// cleared at the ports while it was set.
TEST(CmosPhase, ThePortsAreSharedAndTheNmiBitKept) {
    struct Case {
        const char* name;
        std::function<void(sim::Machine&)> shape;
        bool nmiMaskedAfter;
    } cases[] = {
        {"a resident tick handler reading the seconds",
         [](sim::Machine& m) { m.residentCmosIndex = RTC_SECONDS; }, false},
        {"a resident tick handler reading register C",
         [](sim::Machine& m) { m.residentCmosIndex = RTC_REG_C; }, false},
        // Between two of the program's accesses wherever interrupts are on.
        {"a resident IRQ8 handler at 8,192 Hz reading the seconds",
         [](sim::Machine& m) {
             m.residentCmosIndex = RTC_SECONDS;
             m.residentCmosPeriod = sim::kCyclesPerSecond / 8192;
         },
         false},
        {"NMI masked, a BIOS that keeps it and an index port that reads back",
         [](sim::Machine& m) {
             m.rtc.indexReadable = true;
             m.cmos.keepsNmi = true;
             m.PortOut(RTC_INDEX, 0x80 | RTC_REG_D);
         },
         true},
        {"NMI enabled, an index port that reads back",
         [](sim::Machine& m) { m.rtc.indexReadable = true; }, false},
        // Write-only: bit 7 as the AT BIOS leaves it after each call.
        {"NMI masked, the AT BIOS, a write-only index port",
         [](sim::Machine& m) { m.PortOut(RTC_INDEX, 0x80 | RTC_REG_D); }, false},
    };
    for (const Case& c : cases) {
        for (int run = 0; run < 4; run++) {
            SCOPED_TRACE(std::string(c.name) + " run " + std::to_string(run));
            sim::TimeServiceOptions o = TestPc::TypicalService();
            o.phase += uint64_t(run) * 90001;
            TestPc pc(sim::HayesScenario(), o);
            pc.machine.rtc.SetNextUpdate(uint64_t(run) * 231111 + 5000);
            c.shape(pc.machine);
            const int unmaskings = pc.machine.rtc.nmiUnmaskings;
            ASSERT_EQ(pc.Run(), 0);
            ExpectEveryClockInPhase(pc);
            EXPECT_EQ(pc.AsFoundReport(), "");
            EXPECT_EQ(pc.machine.rtc.nmiMasked, c.nmiMaskedAfter);
            EXPECT_EQ(pc.machine.rtc.nmiUnmaskings, unmaskings);
            EXPECT_EQ(pc.machine.rtc.Reg(RTC_REG_A), RTC_A_DV_32K | 0x06);
            EXPECT_EQ(pc.machine.rtc.Reg(RTC_REG_B), RTC_B_24H);
            TrueSecond t;
            ASSERT_TRUE(SecondSet(pc, &t));
            EXPECT_LT(fabs(ReadSecondErrorMs(pc, t)), kReadableMs);
        }
    }
}

// The century is the BIOS's byte: written through its date service, only
// when it holds another, and so where that BIOS keeps it; the PS/2 keeps a
// checksum at 32h, which stays.
TEST(CmosPhase, TheCenturyGoesWhereTheBiosKeepsIt) {
    struct Case {
        const char* name;
        uint8_t centuryAt;
        uint8_t heldCentury;
        int dateSets;  // calls of int 1Ah 05h
    } cases[] = {
        {"AT, the century right", 0x32, 0x19, 0},
        {"AT, the century wrong", 0x32, 0x20, 1},
        {"PS/2, the century right", 0x37, 0x19, 0},
        {"PS/2, the century wrong", 0x37, 0x20, 1},
    };
    const uint8_t kChecksum = 0xA5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPc pc;
        sim::Machine& m = pc.machine;
        m.cmos.centuryAt = c.centuryAt;
        if (c.centuryAt != 0x32) m.rtc.SetReg(0x32, kChecksum);
        m.rtc.SetReg(c.centuryAt, c.heldCentury);
        ASSERT_EQ(pc.Run(), 0);
        ExpectEveryClockInPhase(pc);
        EXPECT_EQ(m.rtc.Reg(c.centuryAt), 0x19);
        if (c.centuryAt != 0x32) {
            EXPECT_EQ(m.rtc.Reg(0x32), kChecksum);
        }
        EXPECT_EQ(m.cmos.dateSets, c.dateSets);
        EXPECT_EQ(m.rtc.Value(RTC_YEAR), 95);
        EXPECT_EQ(m.rtc.Value(RTC_MONTH), 10);
        EXPECT_EQ(m.rtc.Value(RTC_DAY), 10);
    }
}

}  // namespace
