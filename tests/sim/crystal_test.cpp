// The timer's and the CMOS clock's crystals against true time: their rates
// and wander over days, the PC left on for days (in one jump, as the steps
// would have it), switched off and booted, where DOS's clock is loaded
// from the CMOS clock to the whole second.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/ports.h"
#include "platform/sim/machine.h"
#include "platform/sim/timeservice.h"

namespace {

constexpr uint64_t kF = sim::kCyclesPerSecond;
constexpr uint64_t kDay = 86400 * kF;

// A rate from true time `at` on.
struct RateStep {
    uint64_t at;
    double ppm;
    double wanderPpmPerDay;
};

void Schedule(sim::Crystal& crystal, const std::vector<RateStep>& steps) {
    for (const RateStep& s : steps) crystal.SetRateAt(s.at, s.ppm, s.wanderPpmPerDay);
}

struct RateCase {
    const char* name;
    std::vector<RateStep> steps;
    uint64_t span;
    double ahead;  // seconds gained against true time over the span
};

// The expected gains are the integral of the rate, worked by hand.
const RateCase kRateCases[] = {
    {"NoRate", {}, kDay, 0},
    {"ADayAtPlus50", {{0, 50, 0}}, kDay, 4.32},
    {"ADayAtMinus50", {{0, -50, 0}}, kDay, -4.32},
    {"AWeekAtPlus82_6", {{0, 82.6, 0}}, 7 * kDay, 49.95648},
    {"AWeekAtMinus107_6", {{0, -107.6, 0}}, 7 * kDay, -65.07648},
    // 2 ppm a day for a week: 2e-6 x 604,800 s x 7 days / 2.
    {"AWeekWanderingFrom0By2PpmADay", {{0, 0, 2}}, 7 * kDay, 4.2336},
    {"AWeekWanderingFrom50ByMinus2PpmADay", {{0, 50, -2}}, 7 * kDay, 30.24 - 4.2336},
    // +50 for a day, -50 for a day, then 10 ppm rising by 1 a day.
    {"StepsOfADay", {{0, 50, 0}, {kDay, -50, 0}, {2 * kDay, 10, 1}}, 3 * kDay, 0.864 + 0.0432},
    {"ARateSetHalfADayIn", {{kDay / 2, 82.6, 0}}, kDay, 3.56832},
};

// What a crystal on this schedule gains from true time t0 to t1, in
// seconds: the rate's integral, step by step in closed form.
double Gained(const std::vector<RateStep>& steps, uint64_t t0, uint64_t t1) {
    long double gained = 0;
    for (size_t i = 0; i < steps.size(); i++) {
        const long double from = steps[i].at;
        const long double to = i + 1 < steps.size() ? steps[i + 1].at : 1e30L;
        const long double a = from > t0 ? from : static_cast<long double>(t0);
        const long double b = to < t1 ? to : static_cast<long double>(t1);
        if (b <= a) continue;
        // The rate in ppm at true time x: ppm + wander (x - from) / day.
        const long double w = steps[i].wanderPpmPerDay / static_cast<long double>(kDay);
        const long double ia = steps[i].ppm * a + w * (a - from) * (a - from) / 2;
        const long double ib = steps[i].ppm * b + w * (b - from) * (b - from) / 2;
        gained += (ib - ia) * 1e-6L;
    }
    return static_cast<double>(gained / kF);
}

// Days from 2000-01-01 to a date, with the CMOS clock's calendar.
long long DaysFrom2000(int year, int month, int day) {
    static const int kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    long long days = 0;
    for (int y = 2000; y < year; y++) days += (y % 4 == 0) ? 366 : 365;
    days += kBefore[month - 1] + day - 1;
    if (month > 2 && year % 4 == 0) days++;
    return days;
}

// The CMOS clock's reading in whole seconds since 2000-01-01, and when its
// next second begins in true time: at that instant it reads one more.
struct CmosMark {
    long long seconds;
    uint64_t nextUpdate;
};

CmosMark MarkCmos(const sim::Machine& m) {
    const sim::Rtc146818& r = m.rtc;
    const int year = r.Value(m.cmos.centuryAt) * 100 + r.Value(RTC_YEAR);
    const long long days = DaysFrom2000(year, r.Value(RTC_MONTH), r.Value(RTC_DAY));
    return {
        days * 86400 + r.Value(RTC_HOURS) * 3600 + r.Value(RTC_MINUTES) * 60 + r.Value(RTC_SECONDS),
        r.NextUpdate()};
}

double CmosGained(const CmosMark& from, const CmosMark& to) {
    return static_cast<double>(to.seconds - from.seconds) -
           static_cast<double>(to.nextUpdate - from.nextUpdate) / kF;
}

class CrystalRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(CrystalRate, TheCmosClockGainsTheRatesIntegral) {
    const RateCase& c = GetParam();
    sim::Machine m;
    m.rtc.SetDate(20, 24, 2, 27);
    m.rtc.SetTime(22, 30, 0);
    Schedule(m.rtc.crystal, c.steps);
    EXPECT_NEAR(Gained(c.steps, 0, c.span), c.ahead, 1e-9);
    const CmosMark before = MarkCmos(m);
    m.LeaveOnFor(c.span);
    // Measured where the seconds change, just after the span.
    const CmosMark after = MarkCmos(m);
    EXPECT_NEAR(CmosGained(before, after), Gained(c.steps, before.nextUpdate, after.nextUpdate),
                2e-6);
    // The span's own figure, but for what up to a second more at these
    // rates adds.
    EXPECT_NEAR(CmosGained(before, after), c.ahead, 1.2e-4);
}

TEST_P(CrystalRate, TheTimerMovesTheDosClockByTheRatesIntegral) {
    const RateCase& c = GetParam();
    sim::Machine m;
    m.SetDosDate(2024, 2, 27);
    m.SetTickCount(0);  // channel 0's period began at 0
    Schedule(m.pit.crystal, c.steps);
    m.LeaveOnFor(c.span, true);
    m.AdvanceTo(m.NextTickTime());  // on a tick: the count is the DOS clock's whole reading
    const sim::CalendarDate d = m.DosDateNow();
    const long long days = DaysFrom2000(d.year, d.month, d.day) - DaysFrom2000(2024, 2, 27);
    const long long ticks = days * kTicksPerDay + m.TickCount();
    const double dosSeconds = static_cast<double>(ticks) * sim::kCyclesPerTick / kF;
    EXPECT_NEAR(dosSeconds - static_cast<double>(m.Now()) / kF, Gained(c.steps, 0, m.Now()), 2e-6);
    // The CMOS clock has a crystal of its own.
    EXPECT_TRUE(m.rtc.crystal.IsTrueTime());
}

TEST_P(CrystalRate, ItsCountAndTrueTimeAgree) {
    const RateCase& c = GetParam();
    uint64_t now = 0;
    sim::Crystal crystal(&now);
    Schedule(crystal, c.steps);
    EXPECT_EQ(crystal.IsTrueTime(), c.steps.empty());
    for (uint64_t t : {uint64_t{0}, uint64_t{1}, kF - 1, kDay / 2, kDay / 2 + 1, kDay - 7,
                       kDay + 12345, 3 * kDay - 1, c.span, 7 * kDay + 99}) {
        const uint64_t own = crystal.OwnAt(t);
        EXPECT_LE(crystal.TrueAt(own), t) << t;
        // The first true instant at which the count is reached.
        const uint64_t back = crystal.TrueAt(own + 1);
        EXPECT_GE(crystal.OwnAt(back), own + 1) << t;
        if (back > 0) {
            EXPECT_LT(crystal.OwnAt(back - 1), own + 1) << t;
        }
        EXPECT_NEAR(static_cast<double>(own),
                    static_cast<double>(t) + static_cast<double>(crystal.GainAt(t)), 1.0)
            << t;
    }
    if (c.steps.empty()) {
        EXPECT_EQ(crystal.OwnAt(7 * kDay + 99), 7 * kDay + 99);
    }
    EXPECT_NEAR(static_cast<double>(crystal.GainAt(c.span)) / kF, c.ahead, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Schedules, CrystalRate, ::testing::ValuesIn(kRateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Crystal, RateAndWanderAsSetFromThePresent) {
    uint64_t now = 0;
    sim::Crystal crystal(&now);
    crystal.SetRate(0, 0);
    EXPECT_TRUE(crystal.IsTrueTime());  // a rate of 0 is true time
    now = kDay;
    crystal.SetRate(-20, 4);
    EXPECT_DOUBLE_EQ(crystal.RatePpmAt(0), 0);
    EXPECT_DOUBLE_EQ(crystal.RatePpm(), -20);
    EXPECT_NEAR(crystal.RatePpmAt(kDay + kDay / 2), -18, 1e-9);
    // A step scheduled later is dropped by a rate set before it.
    crystal.SetRateAt(3 * kDay, 100);
    crystal.SetRateAt(2 * kDay, 1);
    EXPECT_DOUBLE_EQ(crystal.RatePpmAt(4 * kDay), 1);
    // The count is continuous where the rate changes.
    EXPECT_EQ(crystal.OwnAt(2 * kDay), crystal.OwnAt(2 * kDay - 1) + 1);
}

// ---- Left on: the jump is what the steps would have done.

struct LeftOnCase {
    const char* name;
    double timerPpm, timerWander, cmosPpm, cmosWander;
    bool wraps;            // the tick count wraps at midnight (a real BIOS)
    uint32_t passesEvery;  // a resident handler that runs channel 0 faster
    uint8_t mode;          // channel 0's mode as a program left it (0: the BIOS's)
    uint32_t count;
};

const LeftOnCase kLeftOnCases[] = {
    {"NoRate", 0, 0, 0, 0, true, 1, 0, 0},
    {"Rates", 37.5, 3, -21, -1, true, 1, 0, 0},
    {"RatesPastTheDay", -61, 0, 13, 0, false, 1, 0, 0},
    {"ModeTwoFaster", 55, 0, 0, 0, true, 1, 2, 23864},
    {"ResidentHandlerPassesEveryFourth", 20, 0, 0, 0, true, 4, 3, 16384},
};

class LeftOn : public ::testing::TestWithParam<LeftOnCase> {};

void SetUpLeftOn(sim::Machine& m, const LeftOnCase& c) {
    m.pit.crystal.SetRate(c.timerPpm, c.timerWander);
    m.rtc.crystal.SetRate(c.cmosPpm, c.cmosWander);
    m.tickCountWrapsAtMidnight = c.wraps;
    m.timerPassesEvery = c.passesEvery;
    if (c.mode != 0) m.pit.Program(c.mode, c.count);
    m.SetDosDate(2023, 12, 31);
    m.SetTickCount(kTicksPerDay - 500);
    m.rtc.SetDate(20, 23, 12, 31);
    m.rtc.SetTime(23, 59, 30);
    m.AdvanceBy(777);
}

uint16_t LatchedCount(sim::Machine& m) {
    m.PortOut(PIT_CONTROL, PIT_SC_COUNTER0 | PIT_RW_LATCH);
    const uint16_t low = m.PortIn(PIT_COUNTER0);
    return static_cast<uint16_t>(low | m.PortIn(PIT_COUNTER0) << 8);
}

TEST_P(LeftOn, TheJumpEndsWhereTheStepsEnd) {
    const LeftOnCase& c = GetParam();
    sim::Machine stepped;
    SetUpLeftOn(stepped, c);
    sim::Machine jumped;
    SetUpLeftOn(jumped, c);
    const uint64_t span = 20 * 60 * kF + 12345;
    stepped.AdvanceBy(span);
    jumped.LeaveOnFor(span);
    EXPECT_EQ(jumped.Now(), stepped.Now());
    EXPECT_EQ(jumped.TickCount(), stepped.TickCount());
    EXPECT_EQ(jumped.MidnightFlag(), stepped.MidnightFlag());
    EXPECT_EQ(jumped.DosDateNow().day, stepped.DosDateNow().day);
    EXPECT_EQ(jumped.NextTickTime(), stepped.NextTickTime());
    EXPECT_EQ(jumped.IrqsDelivered(0), stepped.IrqsDelivered(0));
    EXPECT_EQ(jumped.pit.Out(), stepped.pit.Out());
    EXPECT_EQ(LatchedCount(jumped), LatchedCount(stepped));
    for (uint8_t r : {RTC_SECONDS, RTC_MINUTES, RTC_HOURS, RTC_DAY_OF_WEEK, RTC_DAY, RTC_MONTH,
                      RTC_YEAR, RTC_REG_C}) {
        EXPECT_EQ(jumped.rtc.Reg(r), stepped.rtc.Reg(r)) << int(r);
    }
    EXPECT_EQ(jumped.rtc.NextUpdate(), stepped.rtc.NextUpdate());
    EXPECT_EQ(jumped.rtc.updates, stepped.rtc.updates);
    EXPECT_EQ(jumped.rtc.lastUpdate, stepped.rtc.lastUpdate);
    // Both went on: the count moved past midnight.
    EXPECT_GT(stepped.IrqsDelivered(0), 500u);
}

INSTANTIATE_TEST_SUITE_P(Machines, LeftOn, ::testing::ValuesIn(kLeftOnCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LeftOnForDays, DosCountsOneMidnightUnlessItsClockIsReadDaily) {
    for (bool daily : {false, true}) {
        sim::Machine m;
        m.SetDosDate(2024, 2, 27);
        m.SetTickCount(100);
        m.LeaveOnFor(3 * kDay, daily);
        const sim::CalendarDate d = m.DosDateNow();
        EXPECT_EQ(d.day, daily ? 1 : 28) << daily;  // 2024-03-01 past the leap day
        EXPECT_EQ(d.month, daily ? 3 : 2) << daily;
        EXPECT_TRUE(m.MidnightFlag());  // the last midnight waits for DOS
        // The same count either way: three true days of ticks.
        EXPECT_EQ(m.IrqsDelivered(0), (3 * kDay) / sim::kCyclesPerTick);
    }
}

// ---- Off and booted.

struct BootCase {
    const char* name;
    double cmosPpm;
    double timerPpm;  // no part in what DOS loads: it starts again at boot
    uint64_t off;
};

const BootCase kBootCases[] = {
    {"OffADayAtNoRate", 0, 0, kDay},
    {"OffThreeDaysAtPlus50", 50, 0, 3 * kDay + 4 * kF / 10},
    {"OffThreeDaysAtMinus50", -50, 30, 3 * kDay + 9 * kF / 10},
    {"OffAWeekAtPlus100", 100, -70, 7 * kDay + 123457},
    {"OffAMinute", -20, 0, 60 * kF + 1},
};

class Boot : public ::testing::TestWithParam<BootCase> {};

TEST_P(Boot, DosLoadsItsClockFromTheCmosClockToTheSecond) {
    const BootCase& c = GetParam();
    sim::Machine m;
    m.rtc.SetDate(20, 24, 2, 28);
    m.rtc.SetTime(23, 59, 50);
    m.rtc.SetNextUpdate(kF / 3);
    m.rtc.crystal.SetRate(c.cmosPpm);
    m.pit.crystal.SetRate(c.timerPpm);
    m.SetDosDate(2024, 2, 28);
    m.SetDosTime(23, 0, 0);
    m.AdvanceBy(kF / 2);
    const CmosMark before = MarkCmos(m);
    m.PowerOffFor(c.off);
    EXPECT_EQ(m.boots, 1);
    // On its battery the CMOS clock kept its rate.
    const CmosMark after = MarkCmos(m);
    EXPECT_NEAR(CmosGained(before, after),
                Gained({{0, c.cmosPpm, 0}}, before.nextUpdate, after.nextUpdate), 2e-6);
    // The seconds the CMOS clock showed at boot, and its date.
    const long long secondOfDay = after.seconds % 86400;
    const sim::ClockTime shown{static_cast<uint8_t>(secondOfDay / 3600),
                               static_cast<uint8_t>(secondOfDay / 60 % 60),
                               static_cast<uint8_t>(secondOfDay % 60), 0};
    EXPECT_EQ(m.TickCount(), sim::TicksFromTime(shown));
    EXPECT_FALSE(m.MidnightFlag());
    DosTime time{};
    DosDate date{};
    m.Run([&] {
        DosGetTime(&time);
        DosGetDate(&date);
        return 0;
    });
    EXPECT_EQ(time.hour, shown.hour);
    EXPECT_EQ(time.minute, shown.minute);
    EXPECT_EQ(time.second, shown.second);
    EXPECT_EQ(date.year, 2000 + m.rtc.Value(RTC_YEAR));
    EXPECT_EQ(date.month, m.rtc.Value(RTC_MONTH));
    EXPECT_EQ(date.day, m.rtc.Value(RTC_DAY));
}

INSTANTIATE_TEST_SUITE_P(Spans, Boot, ::testing::ValuesIn(kBootCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BootInAnUpdate, DosWaitsForUipToReadClearAndTakesTheNewSecond) {
    sim::Machine m;
    m.rtc.SetDate(20, 24, 2, 28);
    m.rtc.SetTime(12, 0, 0);
    const uint64_t update = m.Now() + kDay + 5 * kF + kF / 4;
    m.rtc.SetNextUpdate(update % kF);
    m.PowerOffFor(update - 100 - m.Now());  // 100 cycles into UIP's lead
    EXPECT_GE(m.Now(), update + m.rtc.updateLength);
    EXPECT_EQ(m.rtc.Value(RTC_SECONDS), 6);
    EXPECT_EQ(m.TickCount(), sim::TicksFromTime({12, 0, 6, 0}));
    EXPECT_EQ(m.DosDateNow().day, 29);
}

void Nothing() {}

TEST(BootAfterARun, ThePostLeavesTheMachineAsAtPowerOn) {
    sim::Machine m;
    m.rtc.SetTime(10, 41, 17);
    m.rtc.SetDate(19, 95, 10, 9);
    m.Run([&] {
        DosSetVector(0x0C, IsrEntry(0, Nothing));
        OutByte(PIC_DATA, InByte(PIC_DATA) & ~(1u << COM1_IRQ));
        OutByte(COM1_BASE + UART_IER, IER_ERBFI);
        OutByte(COM1_BASE + UART_MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
        OutByte(PIT_CONTROL, PIT_SC_COUNTER0 | PIT_RW_LSB_MSB | PIT_MODE2);
        OutByte(PIT_COUNTER0, 0x00);
        OutByte(PIT_COUNTER0, 0x10);
        MemAlloc(10);
        return 0;
    });
    m.SetMidnightFlag(true);
    m.Boot();
    EXPECT_EQ(m.Vector(0x0C), sim::DefaultVector(0x0C));
    EXPECT_EQ(m.pic.imr, sim::kBiosInitialImr);
    EXPECT_EQ(m.com1.ier(), 0);
    EXPECT_EQ(m.com1.mcr(), 0);
    EXPECT_EQ(m.pit.Mode(), 3);
    EXPECT_EQ(m.pit.Reload(), 65536u);
    EXPECT_EQ(m.NextTickTime(), m.Now() + 65536);
    EXPECT_EQ(m.LiveBlocks(), 0);
    EXPECT_FALSE(m.MidnightFlag());
    EXPECT_EQ(m.BiosWord(BDA_RS232_BASE), COM1_BASE);
    EXPECT_EQ(m.DosTimeNow().hour, 10);
    EXPECT_EQ(m.DosDateNow().year, 1995);
    EXPECT_EQ(m.AsFoundReport(), "");
}

struct UnreadableCmosCase {
    const char* name;
    void (*shape)(sim::Machine&);
    bool loads;  // DOS takes 10:41:17 on 1995-10-09 from it
};

const UnreadableCmosCase kUnreadableCmosCases[] = {
    {"Bcd24Hour", [](sim::Machine&) {}, true},
    {"Absent", [](sim::Machine& m) { m.rtc.kind = sim::Rtc146818::Kind::Absent; }, false},
    {"DividerInReset", [](sim::Machine& m) { m.rtc.SetReg(RTC_REG_A, RTC_A_DV_RESET | 0x06); },
     false},
    {"Binary",
     [](sim::Machine& m) {
         m.rtc.SetReg(RTC_REG_B, RTC_B_24H | RTC_B_DM);
         m.rtc.SetTime(10, 41, 17);
         m.rtc.SetDate(19, 95, 10, 9);
     },
     false},
    {"TwelveHourPm",
     [](sim::Machine& m) {
         m.rtc.SetReg(RTC_REG_B, 0);
         m.rtc.SetTime(22, 41, 17);
     },
     false},
};

class BootFromCmos : public ::testing::TestWithParam<UnreadableCmosCase> {};

TEST_P(BootFromCmos, AClockDosCannotReadLeavesItAt1980) {
    const UnreadableCmosCase& c = GetParam();
    sim::Machine m;
    m.rtc.SetTime(10, 41, 17);
    m.rtc.SetDate(19, 95, 10, 9);
    c.shape(m);
    m.SetDosDate(2001, 5, 5);
    m.SetDosTime(5, 5, 5);
    m.Boot();
    const sim::ClockTime t = m.DosTimeNow();
    const sim::CalendarDate d = m.DosDateNow();
    if (c.loads) {
        EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 104117);
        EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 19951009);
    } else {
        EXPECT_EQ(m.TickCount(), 0u);
        EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 19800101);
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, BootFromCmos, ::testing::ValuesIn(kUnreadableCmosCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- True time: what the service tells, whatever the crystals do.

TEST(TrueTime, AServiceOnTheMachinesClockServesTheSecondsOfEachCallsMoment) {
    sim::TimeServiceOptions o;
    o.machineClock = true;
    o.startUtc = sim::UtcSeconds(1995, 10, 10, 15, 44, 0);
    o.phase = 12345;  // ignored: the seconds are the machine's
    for (uint64_t answered : {uint64_t{0}, kF / 3, 7 * kDay + 3 * kF / 4, 3 * kDay}) {
        for (int n : {0, 1, 5}) {
            sim::TimeMark mark{};
            ASSERT_TRUE(sim::TimeServiceMark(o, answered, n, &mark)) << answered;
            // UTC second u begins at machine time (u - startUtc) seconds.
            EXPECT_EQ(mark.markerAt, static_cast<uint64_t>(mark.utc - o.startUtc) * kF) << answered;
            EXPECT_GE(mark.lineAt, answered) << answered;
            EXPECT_LT(mark.markerAt, answered + (n + 3) * kF) << answered;
        }
    }
    // Without it the seconds follow the answer (a phase under the lead:
    // startUtc's line cannot go out whole, the next second is the first).
    o.machineClock = false;
    sim::TimeMark mark{};
    ASSERT_TRUE(sim::TimeServiceMark(o, 7 * kDay, 0, &mark));
    EXPECT_EQ(mark.utc, o.startUtc + 1);
    EXPECT_EQ(mark.markerAt, 7 * kDay + 12345 + kF);
}

}  // namespace
