// The DOS clock's phase on PCs whose timer differs from the BIOS's: an IRQ0
// that reaches the 8259 late, a timer handler that holds the CPU, channel 0
// in another mode or at another count. Either the tick edges fall on the
// true instants and nothing is said, or "DOS clock set to the tick" is said
// and the clock is within a tick; the timer is left as it was found.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <string>

#include "app/clockreport.h"
#include "clocks/clockset.h"
#include "config/parmfile.h"
#include "platform/sim/machine.h"
#include "tests/support/clockphase.h"

namespace {

const char kWasNow[] = "\nWas 10/09/1995 10:41:17\n\nNow 10/10/1995 10:45:00\n";
const char kToTheTick[] = "DOS clock set to the tick\n";
const TimeFields k1045 = {1995, 10, 10, 10, 45, 0};
constexpr double kTickMs = 65536 * 1000.0 / sim::kCyclesPerSecond;

// The DOS clock a day and a few minutes behind, built as the BIOS leaves it,
// then shaped by the case.
class TimerPc {
public:
    TimerPc() {
        // A program of its own: no reading from the case before.
        InstantsRestart();
        ParmTableReset();
        m.SetDosDate(1995, 10, 9);
        m.SetDosTime(10, 41, 17);
        m.console.clear();
    }
    ~TimerPc() { ParmTableReset(); }

    // The clocks set to `t`, a second that began `phase` cycles after a
    // tick edge of the timer as found, `ago` cycles before the call. The
    // instant handed over is the true one: taken once the tick's interrupt
    // has been served, however late.
    TrueSecond SetAt(const TimeFields& t, uint64_t phase, uint64_t ago = 0) {
        const uint64_t edge = m.NextTickTime() + 4 * 65536;
        const uint64_t late = m.irq0Delay + m.timerHandlerCycles + 100;
        m.AdvanceTo(edge + (phase > late ? phase : late));
        const Instant at = {m.TickCount(), static_cast<uint16_t>(phase)};
        m.AdvanceBy(ago);
        ShowClockReport(SetClocksAt(&t, at), &t);
        return {(t.hour * 60 + t.minute) * 60 + t.second, edge + phase};
    }

    sim::Machine m;
};

// Milliseconds by which the DOS clock's count, once it next changes, is
// ahead of true time there: the tick edges' own error, for a timer that
// passes only some of its interrupts on too. NAN when the count never moves.
double DosCountErrorMs(sim::Machine& m, const TrueSecond& t) {
    const uint32_t from = m.TickCount();
    const uint64_t limit = m.Now() + 4 * 65536;
    while (m.TickCount() == from && m.Now() < limit) m.AdvanceBy(16);
    if (m.TickCount() == from) return NAN;
    const int64_t trueCycles =
        t.secondOfDay * int64_t(sim::kCyclesPerSecond) + int64_t(m.Now() - t.beganAt);
    return double(int64_t(m.TickCount()) * 65536 - trueCycles) * 1000.0 / sim::kCyclesPerSecond;
}

// Each clock either in phase (the DOS clock's edges within a quarter of a
// millisecond, nothing said) or said to be set to the tick (and within one)
// or to the second. `cmos`: the CMOS clock's release looked at too.
void ExpectPhaseOrSaid(TimerPc& pc, const TrueSecond& t, bool cmos, int* fellBack, double* worst) {
    const std::string& out = pc.m.console;
    ASSERT_GE(out.size(), sizeof kWasNow - 1);
    EXPECT_EQ(out.substr(0, sizeof kWasNow - 1), kWasNow);
    const std::string said = out.substr(sizeof kWasNow - 1);
    const std::string cmosLine = "CMOS clock set to the second\n";
    const bool dosSaid = said.find(kToTheTick) != std::string::npos;
    const bool cmosSaid = said.find(cmosLine) != std::string::npos;
    EXPECT_EQ(said, (dosSaid ? kToTheTick : "") + (cmosSaid ? cmosLine : ""));
    EXPECT_EQ(pc.m.AsFoundReport(), "");
    if (cmos && !cmosSaid) {
        EXPECT_LT(fabs(CmosChangeErrorMs(pc.m, t)), 2.0);
    }
    if (!dosSaid) {
        for (int edge = 0; edge < 3; edge++) {
            const double e = fabs(DosEdgeErrorMs(pc.m, t));
            EXPECT_LT(e, 0.25);
            if (e > *worst) *worst = e;
        }
    } else {
        EXPECT_LT(fabs(DosCountErrorMs(pc.m, t)), kTickMs);
        ++*fellBack;
    }
}

// An emulator's IRQ0 comes after the count has begun its period: a reading
// right at the start is a tick early unless the one before it tells. Swept
// over the delay and over the phase of the second against the timer's
// edges (which moves the restart's target across them).
TEST(TimerPhase, AnIrq0ThatComesLateNeverLeavesAClaimedPhaseThatIsNotThere) {
    const uint64_t delaysUs[] = {0, 20, 80, 300, 1000, 2000};
    for (uint64_t us : delaysUs) {
        int fellBack = 0, runs = 0;
        double worst = 0;
        for (uint64_t phase = 0; phase < 65536; phase += 2048 + 7) {
            SCOPED_TRACE(std::to_string(us) + " us late, phase " + std::to_string(phase));
            TimerPc pc;
            pc.m.irq0Delay = us * sim::kCyclesPerSecond / 1000000;
            const TrueSecond t = pc.SetAt(k1045, phase);
            ExpectPhaseOrSaid(pc, t, true, &fellBack, &worst);
            runs++;
        }
        printf("IRQ0 %llu us late: %d of %d set to the tick, the others' edges within %.3f ms\n",
               (unsigned long long)us, fellBack, runs, worst);
        // Late interrupts are waited out; a restart found late is made again.
        EXPECT_EQ(fellBack, 0) << us << " us";
    }
}

// Code on the tick that holds the CPU (an int 1Ch hook, an SMI): when it
// runs in the last millisecond before the restart the write would come
// late; the wait sees it and tries the next edges, where the same code
// runs at the same phase: the DOS clock is then set to the tick.
TEST(TimerPhase, AHandlerThatHoldsTheCpuDoesNotPushTheRestartOffItsEdge) {
    for (uint64_t ms : {1, 3, 5}) {
        int fellBack = 0, runs = 0;
        double worst = 0;
        for (uint64_t phase = 0; phase < 65536; phase += 1024 + 3) {
            SCOPED_TRACE(std::to_string(ms) + " ms a tick, phase " + std::to_string(phase));
            TimerPc pc;
            pc.m.timerHandlerCycles = sim::MillisecondsToCycles(ms);
            const TrueSecond t = pc.SetAt(k1045, phase);
            ExpectPhaseOrSaid(pc, t, false, &fellBack, &worst);
            runs++;
        }
        printf(
            "%llu ms on every tick: %d of %d set to the tick, the others' edges within %.3f ms\n",
            (unsigned long long)ms, fellBack, runs, worst);
    }
}

// Channel 0's mode and count: the BIOS's count in mode 3 or 2 is put in
// phase in that mode; any other mode or count is not touched, and said.
// Four times as fast under a handler that passes every fourth interrupt on
// keeps the tick count at its rate, so "to the tick" can hold there too.
TEST(TimerPhase, ModesAndCounts) {
    struct Case {
        uint8_t mode;
        uint32_t count, passesEvery;
        bool inPhase;
    } cases[] = {
        {3, 65536, 1, true},   {2, 65536, 1, true},   {3, 0xFFF0, 1, false}, {3, 0xFF00, 1, false},
        {3, 0xF000, 1, false}, {2, 0xFFF0, 1, false}, {2, 0xF000, 1, false}, {3, 16384, 4, false},
        {2, 16384, 4, false},  {3, 0x8000, 2, false}, {0, 65536, 1, false},
    };
    for (const Case& c : cases) {
        for (uint64_t phase : {3000, 30000, 60000}) {
            SCOPED_TRACE("mode " + std::to_string(c.mode) + ", count " + std::to_string(c.count) +
                         ", phase " + std::to_string(phase));
            TimerPc pc;
            pc.m.timerPassesEvery = c.passesEvery;
            pc.m.pit.Program(c.mode, c.count);
            pc.m.rtc.SetNextUpdate(pc.m.Now() + sim::MillisecondsToCycles(300));
            pc.m.MarkAsFound();
            // The second's start against the timer's edges as they now fall,
            // handed over as late as a receiver's sentences come.
            const TrueSecond t = pc.SetAt(k1045, phase, sim::MillisecondsToCycles(452));
            std::string lines = "DOS clock set to the tick\nCMOS clock set to the second\n";
            EXPECT_EQ(pc.m.console, std::string(kWasNow) + (c.inPhase ? "" : lines));
            EXPECT_EQ(pc.m.AsFoundReport(), "");
            EXPECT_EQ(pc.m.pit.Mode(), c.mode);
            EXPECT_EQ(pc.m.pit.Reload(), c.count);
            if (c.inPhase) {
                EXPECT_LT(fabs(DosEdgeErrorMs(pc.m, t)), 0.01);
                EXPECT_LT(fabs(CmosChangeErrorMs(pc.m, t)), 2.0);
                continue;
            }
            const double dos = DosCountErrorMs(pc.m, t);
            // A one-shot mode stops the tick count: the program then has no
            // time to go by, and its wait for an edge passes unmeasured.
            if (isnan(dos)) continue;
            EXPECT_LT(fabs(dos), kTickMs);
            // The CMOS clock's seconds change where they did, the second
            // they show is the true one or the one before.
            pc.m.AdvanceTo(pc.m.rtc.NextUpdate() + 3000);
            const int64_t ahead = CmosSecondOfDay(pc.m) - TrueSecondOfDay(t, pc.m.Now());
            EXPECT_TRUE(ahead == 0 || ahead == 1) << ahead;
        }
    }
}

}  // namespace
