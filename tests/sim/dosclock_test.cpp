// The DOS clock: time from the tick count, the date DOS keeps, and the
// values DOS refuses.
#include <gtest/gtest.h>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/sim/machine.h"

namespace {

using namespace sim;

// Sets the time and date of a simulated machine through DOS calls and compares what DOS reads back
// with the machine's own state. The time lives in a timer tick count, so an accepted time is
// rounded up to a whole tick. The date is kept apart from it, and the midnight flag links the two:
// the timer raises it when the count wraps, and a later DOS call takes it and moves the date on a
// day. The CMOS clock is separate and is written through the BIOS.
class DosClock : public ::testing::Test {
protected:
    // Far from the next timer tick, so a few calls see one count.
    void SetUp() override { machine_.AdvanceTo(machine_.NextTickTime()); }

    DosTime GetTime() {
        DosTime t{};
        DosGetTime(&t);
        return t;
    }
    // Reading the date changes state when a midnight is pending: the call clears the flag and
    // moves the date on. Check MidnightFlag() before calling this.
    DosDate GetDate() {
        DosDate d{};
        DosGetDate(&d);
        return d;
    }

    Machine machine_;
};

TEST_F(DosClock, RefusedTimesLeaveTheClockAlone) {
    // The first four entries each put one field just past its range: hour, minute, second,
    // hundredths. The last has them all out of range.
    const DosTime refused[] = {
        {24, 0, 0, 0}, {23, 60, 0, 0}, {23, 59, 60, 0}, {23, 59, 59, 100}, {255, 255, 255, 255},
    };
    for (const DosTime& t : refused) {
        uint32_t ticks = machine_.TickCount();
        EXPECT_EQ(-1, DosSetTime(&t))
            << int(t.hour) << ":" << int(t.minute) << ":" << int(t.second);
        EXPECT_EQ(ticks, machine_.TickCount());
    }
}

TEST_F(DosClock, AnAcceptedTimeSetsTheTickCountAndReadsBack) {
    struct Case {
        DosTime time;
        uint32_t ticks;  // the first count at or after the time
    } const cases[] = {
        {{0, 0, 0, 0}, 0},
        {{10, 45, 0, 0}, 704591},  // 38700 s x 1193180 / 65536 = 704590.85
        {{12, 0, 0, 0}, 786521},   // 786520.02
        {{23, 59, 59, 0}, 1573022},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(0, DosSetTime(&c.time));
        EXPECT_EQ(c.ticks, machine_.TickCount());
        DosTime back = GetTime();
        EXPECT_EQ(c.time.hour, back.hour);
        EXPECT_EQ(c.time.minute, back.minute);
        EXPECT_EQ(c.time.second, back.second);
        // A tick is 65536 / 1193180 s, about 5.5 hundredths, so a count rounded up reads back no
        // earlier and less than 6 hundredths late.
        EXPECT_GE(back.hundredths, c.time.hundredths);
        EXPECT_LT(back.hundredths, c.time.hundredths + 6) << "within one tick";
    }
}

TEST_F(DosClock, TheLastHundredthsOfTheDayStayInTheDay) {
    DosTime t{23, 59, 59, 99};  // 1573039.86 ticks: the count cannot reach it
    EXPECT_EQ(0, DosSetTime(&t));
    // Rounding 1573039.86 up would give 1573040, the next midnight, so the count stops at the
    // day's last tick instead.
    EXPECT_EQ(kTicksPerDay - 1, machine_.TickCount());
    DosTime back = GetTime();
    EXPECT_EQ(23, back.hour);
    EXPECT_EQ(59, back.second);
}

TEST_F(DosClock, RefusedDatesLeaveTheDateAlone) {
    machine_.SetDosDate(1995, 10, 10);
    // The fields run day, month, year. Years outside 1980 to 2099 fail, as does 29 February in
    // 1995, and 30 February even in the leap years 1996 and 2000.
    const DosDate refused[] = {
        {31, 12, 1979, 0}, {1, 1, 2100, 0},  {1, 0, 1995, 0},  {1, 13, 1995, 0}, {0, 1, 1995, 0},
        {29, 2, 1995, 0},  {30, 2, 1996, 0}, {30, 2, 2000, 0}, {31, 4, 1995, 0}, {32, 1, 1995, 0},
    };
    for (const DosDate& d : refused) {
        EXPECT_EQ(-1, DosSetDate(&d)) << int(d.day) << "/" << int(d.month) << "/" << d.year;
        DosDate now = GetDate();
        EXPECT_EQ(10, now.day);
        EXPECT_EQ(10, now.month);
        EXPECT_EQ(1995, now.year);
    }
}

TEST_F(DosClock, AcceptedDatesReadBackWithTheirDayOfWeek) {
    struct Case {
        DosDate date;
        uint8_t dayOfWeek;
    } const cases[] = {
        {{1, 1, 1980, 0}, 2},  {{10, 10, 1995, 0}, 2}, {{29, 2, 1996, 0}, 4},
        {{29, 2, 2000, 0}, 2}, {{1, 1, 2001, 0}, 1},   {{31, 12, 2099, 0}, 4},
    };
    for (const Case& c : cases) {
        // The dates go in with day of week 0 and DOS works out its own, with Sunday as 0: 1
        // January 1980, a Tuesday, gives 2.
        EXPECT_EQ(0, DosSetDate(&c.date));
        DosDate back = GetDate();
        EXPECT_EQ(c.date.day, back.day);
        EXPECT_EQ(c.date.month, back.month);
        EXPECT_EQ(c.date.year, back.year);
        EXPECT_EQ(c.dayOfWeek, back.dayOfWeek) << c.date.year;
    }
}

TEST_F(DosClock, TheDateMovesOnWhenDosFindsTheMidnightFlag) {
    machine_.SetDosDate(1995, 12, 31);
    // One tick short of midnight: the next tick wraps the count to 0 and raises the flag, but the
    // date waits for a DOS call.
    machine_.SetTickCount(kTicksPerDay - 1);
    machine_.AdvanceTo(machine_.NextTickTime());
    EXPECT_TRUE(machine_.MidnightFlag());
    DosDate d = GetDate();
    EXPECT_EQ(1, d.day);
    EXPECT_EQ(1, d.month);
    EXPECT_EQ(1996, d.year);
    EXPECT_FALSE(machine_.MidnightFlag()) << "DOS took the flag";
    DosTime t = GetTime();
    EXPECT_EQ(0, t.hour);
    EXPECT_EQ(0, t.minute);
}

TEST_F(DosClock, SettingTheTimeCountsAPendingMidnightFirst) {
    machine_.SetDosDate(1996, 2, 28);
    machine_.SetMidnightFlag(true);
    DosTime t{23, 0, 0, 0};
    EXPECT_EQ(0, DosSetTime(&t));
    EXPECT_FALSE(machine_.MidnightFlag());
    DosDate d = GetDate();
    EXPECT_EQ(29, d.day);
    EXPECT_EQ(2, d.month);
}

TEST_F(DosClock, ARefusedTimeDoesNotTakeThePendingMidnight) {
    machine_.SetMidnightFlag(true);
    // The hour must be refused before the flag is taken, or the pending day would be lost.
    DosTime t{25, 0, 0, 0};
    EXPECT_EQ(-1, DosSetTime(&t));
    EXPECT_TRUE(machine_.MidnightFlag());
}

TEST_F(DosClock, TheCmosClockKeepsTheBytesAsGiven) {
    BiosSetRtcTime(0x10, 0x45, 0x00, 0x00);
    BiosSetRtcDate(0x19, 0x95, 0x10, 0x10);
    BiosSetRtcTime(0xFF, 0x99, 0x7A, 0x01);  // not BCD, not a time: kept all the same
    EXPECT_EQ(0xFF, machine_.cmos.time.ch);
    EXPECT_EQ(0x99, machine_.cmos.time.cl);
    EXPECT_EQ(0x7A, machine_.cmos.time.dh);
    EXPECT_EQ(0x01, machine_.cmos.time.dl);
    EXPECT_EQ(0x19, machine_.cmos.date.ch);
    EXPECT_EQ(0x95, machine_.cmos.date.cl);
    EXPECT_EQ(0x10, machine_.cmos.date.dh);
    EXPECT_EQ(0x10, machine_.cmos.date.dl);
    // Both time sets are counted, though the second overwrote the bytes of the first.
    EXPECT_EQ(2, machine_.cmos.timeSets);
    EXPECT_EQ(1, machine_.cmos.dateSets);
}

}  // namespace
