// Instants from the tick count and channel 0, in the simulated PC's virtual
// time: consistent against the timer interrupt, with interrupts on or off,
// and their differences across midnight and past the day.
#include "ticks/timebase.h"

#include <gtest/gtest.h>

#include "platform/ports.h"
#include "platform/sim/machine.h"
#include "ticks/durations.h"

namespace {

int64_t Absolute(Instant i) { return int64_t(i.ticks) * 65536 + i.cycles; }

// A count that started at 0 with the timer: the instant is the machine's
// own cycle, lagging the call's end by the few calls after the latch, the
// same wherever the edge falls.
TEST(Instant, FollowsTimeEvenlyAcrossEdges) {
    sim::Machine m;
    m.SetTickCount(0);
    const uint64_t edge = m.NextTickTime();
    int64_t first = 0;
    for (uint64_t t = edge - 300; t < edge + 300; t += 7) {
        m.AdvanceTo(t);
        const Instant i = ReadInstant();
        const int64_t lag = int64_t(m.Now()) - Absolute(i);
        if (first == 0) first = lag;
        EXPECT_EQ(lag, first) << "at " << t - edge << " from the edge";
        EXPECT_LT(i.cycles, 65536u);
    }
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 200);
}

// With interrupts off an edge is not served: the tick it starts is counted
// from the interrupt controller's request, early in the period, and not
// when the request came after the latch.
TEST(Instant, InterruptsOffCountsTheEdgeNotYetServed) {
    for (int64_t before = -200; before <= 200; before += 3) {
        sim::Machine m;
        m.SetTickCount(100);
        const uint64_t edge = m.NextTickTime();
        m.AdvanceTo(edge - 400);
        InterruptsOff();
        m.AdvanceTo(uint64_t(int64_t(edge) + before));
        const Instant i = ReadInstantInterruptsOff();
        const uint32_t served = m.TickCount();
        InterruptsOn();
        EXPECT_EQ(served, 100u);
        const int64_t expected = int64_t(100) * 65536 + 65536 + before;
        EXPECT_NEAR(double(Absolute(i)), double(expected), 120.0) << before;
    }
}

// An IRQ0 that reaches the 8259 late (an emulator's): right after the edge
// neither the tick count nor the request shows it yet. A reading that
// follows one from before the edge still counts the tick, with interrupts
// on or off, and once the interrupt has come the readings go on evenly.
TEST(Instant, AReadingAfterAnEdgeWhoseInterruptIsLateDoesNotGoBack) {
    for (uint64_t delay : {uint64_t(100), uint64_t(1193), uint64_t(2386)}) {
        for (bool off : {false, true}) {
            sim::Machine m;
            InstantsRestart();  // a program of its own
            m.irq0Delay = delay;
            m.SetTickCount(100);
            const uint64_t edge = m.NextTickTime();
            m.AdvanceTo(edge - 500);
            if (off) InterruptsOff();
            int64_t lag = 0;
            for (uint64_t t = edge - 400; t < edge + delay + 800; t += 97) {
                m.AdvanceTo(t);
                const Instant i = off ? ReadInstantInterruptsOff() : ReadInstant();
                const int64_t l = int64_t(m.Now()) - (Absolute(i) - 100 * 65536);
                if (lag == 0) lag = l;
                EXPECT_EQ(l, lag) << delay << " late, " << (off ? "off" : "on") << ", at "
                                  << int64_t(t - edge);
            }
            if (off) InterruptsOn();
        }
    }
}

TEST(Instant, CyclesBetweenAcrossMidnightAndPastTheDay) {
    struct Case {
        Instant from, to;
        int32_t cycles;
    } cases[] = {
        {{100, 0}, {101, 5}, 65541},
        {{101, 5}, {100, 0}, -65541},
        {{kTicksPerDay - 1, 65000}, {0, 100}, 636},
        {{kTicksPerDay - 1, 0}, {kTicksPerDay + 2, 0}, 3 * 65536},  // a count that runs on
        {{0, 0}, {18 * 60 * 25, 0}, 18 * 60 * 25 * 65536},
    };
    for (const Case& c : cases) EXPECT_EQ(CyclesBetween(c.from, c.to), c.cycles);
}

// Seconds in ticks as DOS's clock device counts them, rounded, in 32 bits:
// for every second of a day and for the longest GPS wait (3,600 s), whose
// product with the timer's rate does not fit in 32 bits.
TEST(TicksInSeconds, RoundsAsDosCountsThroughTheDay) {
    for (uint32_t s = 0; s <= 86400; s++) {
        const uint64_t exact = (uint64_t{s} * 1193180 + 32768) / 65536;
        ASSERT_EQ(TicksInSeconds(s), exact) << s;
    }
    EXPECT_EQ(TicksInSeconds(3600), 65543u);
}

}  // namespace
