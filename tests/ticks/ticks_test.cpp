// Tick deadlines and waits, in the simulated PC's virtual time.
#include <gtest/gtest.h>

#include "platform/sim/machine.h"
#include "ticks/ticks.h"

namespace {

using sim::kCyclesPerTick;

class Ticks : public ::testing::Test {
protected:
    // Moves to just after a timer interrupt, so that whole tick periods
    // can be counted from here.
    void AlignToTick() { machine_.AdvanceTo(machine_.NextTickTime()); }

    // A count set from here on, and read once, so that the setting is not
    // taken for a step of the count.
    void StartAt(uint32_t count) {
        AlignToTick();
        machine_.SetTickCount(count);
        TickDeadlineIn(1);
    }
    // n ticks pass, the count read after each as a wait reads it.
    void PassTicks(uint32_t n) {
        while (n-- > 0) {
            AlignToTick();
            TickDeadlineIn(1);
        }
    }
    // Ticks pass while the deadline says `due` and the count has not reached
    // `until`; gives the count at which it stopped.
    uint32_t PassTicksWhile(TickDeadline d, int due, uint32_t until) {
        while (machine_.TickCount() != until) {
            AlignToTick();
            if (TickExpired(d) != due) {
                // The step before this one was the last that said `due`.
                return machine_.TickCount() == 0 ? kTicksPerDay - 1 : machine_.TickCount() - 1;
            }
        }
        return until;
    }

    sim::Machine machine_;
};

// The count runs from its start tick by tick, read after every tick as a
// wait reads it; `due` is what the deadline said at each count.
TEST_F(Ticks, DeadlinesAcrossMidnight) {
    struct Case {
        uint32_t countAtStart;
        int32_t ticks;
        uint32_t lastNotDue;  // the count at which it is still not due
        uint32_t firstDue;
    } const cases[] = {
        {1572900, 540, 400, 401},    {100, 36, 136, 137},         {0, 1, 1, 2},
        {kTicksPerDay - 1, 1, 0, 1}, {kTicksPerDay - 1, 2, 1, 2}, {5, 786519, 786524, 786525},
    };
    for (const Case& c : cases) {
        StartAt(c.countAtStart);
        TickDeadline d = TickDeadlineIn(c.ticks);
        EXPECT_NE(kDeadlineNow, d);
        EXPECT_NE(kDeadlineNever, d);
        EXPECT_EQ(0, TickExpired(d)) << "at the start, " << c.countAtStart;
        uint32_t notDueUntil = PassTicksWhile(d, 0, c.lastNotDue);
        EXPECT_EQ(c.lastNotDue, notDueUntil) << c.countAtStart << " + " << c.ticks;
        PassTicks(1);
        EXPECT_EQ(c.firstDue, machine_.TickCount());
        EXPECT_EQ(1, TickExpired(d)) << "at " << c.firstDue;
    }
}

TEST_F(Ticks, WrappedDeadlineIsNotDueBeforeMidnightNorBeforeItsCount) {
    StartAt(1572900);
    TickDeadline d = TickDeadlineIn(540);
    // Not due through 1573039, 0 and on to 400; due from 401 for half a day.
    EXPECT_EQ(400u, PassTicksWhile(d, 0, 786919));
    PassTicks(1);
    EXPECT_EQ(786919u, PassTicksWhile(d, 1, 786919));
}

// DOSBox's BIOS never wraps the count: it runs on past the day, and a wait
// lasts as long there as anywhere.
TEST_F(Ticks, WaitsEndOnACountThatRunsPastTheDay) {
    machine_.tickCountWrapsAtMidnight = false;
    machine_.runTimeLimit = 60 * sim::kCyclesPerSecond;
    for (uint32_t start : {kTicksPerDay - 3, kTicksPerDay, 0x1800C0u, 3 * kTicksPerDay + 5}) {
        for (int32_t n : {1, 5, 36}) {
            machine_.SetTickCount(start);
            AlignToTick();
            const uint64_t begin = machine_.Now();
            EXPECT_EQ(0, machine_.Run([n] { return WaitTicks(n); })) << start << " + " << n;
            EXPECT_FALSE(machine_.timedOut) << start << " + " << n;
            EXPECT_EQ(start + 1 + n + 1, machine_.TickCount()) << start << " + " << n;
            EXPECT_LT(machine_.Now() - begin, (n + 1) * kCyclesPerTick + 100 * sim::kCallCycles);
        }
    }
}

// A setting of the count during a wait counts as one tick, whichever way it
// goes; a step of a few ticks is time passing; a count set back to its
// time of day (DOSBox's count past the day folded) is no step at all.
TEST_F(Ticks, ASettingOfTheCountNeitherEndsNorHoldsAWait) {
    struct Case {
        const char* what;
        bool wraps;
        uint32_t start;
        int64_t by;       // the setting, 10 ticks into a 36-tick wait
        int32_t shorter;  // ticks by which the wait ends sooner
    } const cases[] = {
        {"an hour on", true, 500000, 65543, 1},
        {"an hour back", true, 500000, -65543, 1},
        {"to just before midnight", true, 500000, int64_t{kTicksPerDay} - 500012, 1},
        {"back across midnight", true, 5, int64_t{kTicksPerDay} - 100, 1},
        {"to 0", true, 500000, -500010, 1},
        {"on past the day", false, 500000, 3 * int64_t{kTicksPerDay}, 1},
        {"back to its time of day", false, kTicksPerDay + 100, -int64_t{kTicksPerDay}, 0},
        {"8 ticks on", true, 500000, 8, 8},
        {"a tick back", true, 500000, -1, 1},
    };
    machine_.runTimeLimit = 60 * sim::kCyclesPerSecond;
    for (const Case& c : cases) {
        machine_.tickCountWrapsAtMidnight = c.wraps;
        machine_.SetTickCount(c.start);
        AlignToTick();
        const uint64_t begin = machine_.Now();
        // The count after 10 ticks, set 10.5 ticks from here.
        const uint64_t at = begin + 10 * kCyclesPerTick + kCyclesPerTick / 2;
        machine_.JumpTickCountAt(at, static_cast<uint32_t>(c.start + 1 + 10 + c.by));
        EXPECT_EQ(0, machine_.Run([] { return WaitTicks(36); })) << c.what;
        EXPECT_FALSE(machine_.timedOut) << c.what;
        int64_t end = int64_t{c.start} + 1 + 37 - c.shorter + c.by;
        if (c.wraps) end %= kTicksPerDay;
        EXPECT_EQ(end, machine_.TickCount()) << c.what << ": the setting came";
        const uint64_t expected = (37 - c.shorter) * kCyclesPerTick;
        EXPECT_GE(machine_.Now() - begin, expected) << c.what;
        EXPECT_LT(machine_.Now() - begin, expected + 100 * sim::kCallCycles) << c.what;
    }
}

// The serial handler stamps bytes with the BIOS count: their age is its
// advance modulo the day, across midnight and past the day.
TEST_F(Ticks, TicksSinceACountAcrossMidnightAndPastTheDay) {
    struct Case {
        uint32_t earlier, now, since;
    } const cases[] = {
        {100, 136, 36},
        {kTicksPerDay - 10, 5, 15},
        {kTicksPerDay - 10, kTicksPerDay + 5, 15},
        {0x1800C0, 0x1800D0, 16},
        {kTicksPerDay + 20, 30, 10},
    };
    for (const Case& c : cases) {
        machine_.SetTickCount(c.now);
        EXPECT_EQ(c.since, TicksSinceCount(c.earlier)) << c.earlier << " to " << c.now;
    }
}

TEST_F(Ticks, ReservedDeadlines) {
    for (uint32_t count : {0u, 786520u, kTicksPerDay - 1}) {
        machine_.SetTickCount(count);
        EXPECT_EQ(kDeadlineNow, TickDeadlineIn(0));
        EXPECT_EQ(kDeadlineNow, TickDeadlineIn(-1));
        EXPECT_EQ(kDeadlineNow, TickDeadlineIn(INT32_MIN));
        EXPECT_EQ(1, TickExpired(kDeadlineNow));
        EXPECT_EQ(0, TickExpired(kDeadlineNever));
    }
}

TEST_F(Ticks, TheTimerWrapsTheCountAtMidnightAndSetsTheFlag) {
    machine_.SetTickCount(kTicksPerDay - 2);
    AlignToTick();
    EXPECT_EQ(kTicksPerDay - 1, ReadTickCount());
    EXPECT_FALSE(machine_.MidnightFlag());
    machine_.AdvanceTo(machine_.NextTickTime());
    EXPECT_EQ(0u, ReadTickCount());
    EXPECT_TRUE(machine_.MidnightFlag());
}

TEST_F(Ticks, WaitTicksLastsMoreThanNAndAtMostNPlusOneTickPeriods) {
    for (int32_t n : {1, 2, 18, 540}) {
        AlignToTick();
        uint32_t startCount = machine_.TickCount();
        uint64_t start = machine_.Now();
        EXPECT_EQ(0, WaitTicks(n));
        uint64_t elapsed = machine_.Now() - start;
        // Called right after a tick, the wait ends at the (n + 1)th tick
        // from here, within a few platform calls of it.
        EXPECT_EQ(startCount + n + 1, machine_.TickCount()) << n;
        EXPECT_GE(elapsed, (n + 1) * kCyclesPerTick) << n;
        EXPECT_LT(elapsed, (n + 1) * kCyclesPerTick + 100 * sim::kCallCycles) << n;
    }
}

TEST_F(Ticks, WaitFromJustBeforeATickLastsJustOverNTicks) {
    machine_.AdvanceTo(machine_.NextTickTime() - 50);
    uint64_t start = machine_.Now();
    EXPECT_EQ(0, WaitTicks(3));
    uint64_t elapsed = machine_.Now() - start;
    EXPECT_GT(elapsed, 3 * kCyclesPerTick);
    EXPECT_LT(elapsed, 3 * kCyclesPerTick + 200 * sim::kCallCycles);
}

TEST_F(Ticks, WaitEndsAcrossMidnight) {
    machine_.SetTickCount(kTicksPerDay - 3);
    AlignToTick();  // the count is now kTicksPerDay - 2
    EXPECT_EQ(0, WaitTicks(5));
    EXPECT_EQ(4u, machine_.TickCount());
}

TEST_F(Ticks, AKeyAbandonsTheWaitAndStaysWaiting) {
    AlignToTick();
    uint64_t start = machine_.Now();
    machine_.PressKeyAt(start + 5 * kCyclesPerTick, 'x');
    EXPECT_EQ(-2, WaitTicks(18));
    uint64_t elapsed = machine_.Now() - start;
    EXPECT_GE(elapsed, 5 * kCyclesPerTick);
    EXPECT_LT(elapsed, 6 * kCyclesPerTick);
    EXPECT_EQ(1u, machine_.KeysWaiting());
    EXPECT_NE(0, KeyPressed());
    EXPECT_EQ(-2, WaitTicks(18)) << "the key is still there for the next wait";
    EXPECT_EQ(1u, machine_.KeysWaiting());
}

TEST_F(Ticks, AKeyAlreadyWaitingEndsTheWaitAtOnce) {
    machine_.PressKeyAt(machine_.Now(), 'a');
    machine_.AdvanceBy(1000);
    uint64_t start = machine_.Now();
    EXPECT_EQ(-2, WaitTicks(18));
    EXPECT_LT(machine_.Now() - start, 100 * sim::kCallCycles);
    EXPECT_EQ(1u, machine_.KeysWaiting());
}

TEST_F(Ticks, NonPositiveWaitsReturnAtOnceWithoutLookingAtTheKeyboard) {
    machine_.PressKeyAt(machine_.Now(), 'a');
    machine_.AdvanceBy(1000);
    for (uint32_t count : {3u, 1000u, kTicksPerDay - 1}) {
        machine_.SetTickCount(count);
        uint64_t start = machine_.Now();
        EXPECT_EQ(0, WaitTicks(-5)) << count;
        EXPECT_EQ(0, WaitTicks(0)) << count;
        EXPECT_LT(machine_.Now() - start, 20 * sim::kCallCycles);
        EXPECT_EQ(count, machine_.TickCount());
    }
}

// The timer interrupt may fall between the two word reads of the count:
// placed at every delivery point of a read across a carry into the high
// word, it never shows a torn value.
TEST_F(Ticks, ReadTickCountIsNeverTornByTheTimer) {
    for (uint64_t k = 0; k < 12; k++) {
        machine_.SetTickCount(0x0000FFFF);
        machine_.HoldIrqsForPoints(UINT64_MAX);
        machine_.AdvanceTo(machine_.NextTickTime());  // the tick is pending
        machine_.HoldIrqsForPoints(k);
        uint32_t count = ReadTickCount();
        EXPECT_TRUE(count == 0x0000FFFF || count == 0x00010000)
            << "k " << k << ": " << std::hex << count;
        machine_.HoldIrqsForPoints(0);
        EXPECT_EQ(0x00010000u, ReadTickCount()) << k;
    }
}

// With interrupts off, as in the serial interrupt handler, a tick that is
// due waits until they are on again: the one pair of reads sees the count
// before it, and the count after it once the tick has come.
TEST_F(Ticks, ReadTickCountInterruptsOffNeedsNoSecondRead) {
    machine_.SetTickCount(0x0000FFFF);
    machine_.HoldIrqsForPoints(UINT64_MAX);
    machine_.AdvanceTo(machine_.NextTickTime());  // the tick is pending
    InterruptsOff();
    machine_.HoldIrqsForPoints(0);
    EXPECT_EQ(0x0000FFFFu, ReadTickCountInterruptsOff());
    InterruptsOn();
    EXPECT_EQ(0x00010000u, ReadTickCountInterruptsOff());
}

// A 30-second wait costs the host milliseconds because the machine jumps
// ahead once the program only polls: a few polling runs a tick, not one
// call per 10 microseconds of the wait. (bench/speed.cpp measures the host
// time itself.)
TEST_F(Ticks, A540TickWaitJumpsAheadInsteadOfSteppingThroughIt) {
    AlignToTick();
    const uint64_t start = machine_.Now();
    const uint64_t calls = machine_.platformCalls;
    EXPECT_EQ(0, WaitTicks(540));
    const uint64_t waited = machine_.Now() - start;
    const uint64_t spent = machine_.platformCalls - calls;
    EXPECT_GE(waited, 541 * kCyclesPerTick);
    // One polling run a tick, a little over kIdlePollsBeforeJump calls;
    // stepping would take waited / kCallCycles, about three million.
    EXPECT_LT(spent, 541 * 2 * sim::kIdlePollsBeforeJump)
        << "stepping: " << waited / sim::kCallCycles;
}

}  // namespace
