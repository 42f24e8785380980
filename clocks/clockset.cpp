// Clock setting.
#include "clocks/clockset.h"
#include "clocks/limits.h"

#include "clocks/anchor.h"
#include "clocks/cmosclock.h"
#include "clocks/dosclock.h"
#include "clocks/reading.h"
#include "clocks/server.h"
#include "config/settings.h"
#include "platform/bios.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/hw/rtc146818.h"
#include "platform/netware.h"
#include "ticks/durations.h"
#include "ticks/ticks.h"

namespace {

// A clock read back right after the setting took it when it shows the date
// set and from a second before (a tick count rounds to the nearest tick) to
// two seconds after the time set. Across midnight the dates differ by a
// day and are not compared.
bool Took(const Reading& set, bool cmos) {
    Reading read;
    if (cmos) {
        if (!ReadCmosClock(&read)) return false;
    } else {
        ReadDosClock(&read);
    }
    const int32_t d = read.second - set.second + 1;
    // A second before to two after: on the same date, or a day's seconds
    // off either way across midnight.
    return (set.date == read.date && static_cast<uint32_t>(d) <= 3) ||
           static_cast<uint32_t>(d + kSecondsPerDay) <= 3 ||
           static_cast<uint32_t>(d - kSecondsPerDay) <= 3;
}

// A reading at least 2.5 ms into its tick: an IRQ0 that reaches the 8259
// that late after channel 0's edge (an emulator's) has been counted by
// then, where no reading just before the edge shows it missing (bounded).
Instant SettledInstant() {
    Instant i;
    for (uint16_t n = 0; n < 4000; n++) {
        i = ReadInstant();
        if (i.cycles >= 5 * kTimerCyclesPerMs / 2) break;
    }
    return i;
}

// Either setting; `at` is used only when `phased`. Out of line: inlined
// into the run, its frame would lie under the report's printing, the
// deepest calls of all.
HL_OUT_OF_LINE ClockReport Set(const TimeFields* local, Instant at, bool phased) {
    const int16_t year = local->year;
    const int16_t month = local->month;
    const int16_t day = local->day;
    const int16_t hour = local->hour;
    const int16_t minute = local->minute;
    const int16_t second = local->second;

    ClockReport report;
    DosGetTime(&report.dosTimeWas);
    DosTime newTime = {Low(hour), Low(minute), Low(second), 0};
    Instant before = phased ? SettledInstant() : ReadInstant();
    DosSetTime(&newTime);
    DosGetDate(&report.dosDateWas);
    DosDate newDate = {Low(day), Low(month), static_cast<uint16_t>(year), 0};
    DosSetDate(&newDate);
    // DOS moved the tick count; channel 0 went on as it was, for less than
    // a period.
    InstantsRestart();
    Instant after = phased ? SettledInstant() : ReadInstant();
    uint8_t control = 0;
    Anchor anchor = {};
    if (phased) {
        // Instants finer than a tick only where channel 0 runs as the BIOS
        // runs it; else each is taken to its tick, and its middle.
        control = TimerAtBiosRate();
        SetInstantsFine(control != 0);
        if (!control) at.cycles = before.cycles = after.cycles = 32768;
        anchor.at = after;
        anchor.base =
            CyclesBetween(at, before) + static_cast<uint16_t>(after.cycles - before.cycles);
    }

    // A DOS may accept a time and not apply it (DOSBox's does): the tick
    // count it keeps its time in is then set directly.
    Reading want = {DateWord(&newDate), SecondOfDay(newTime.hour, newTime.minute, newTime.second)};
    const bool valid = newTime.hour < 24 && newTime.minute < 60 && newTime.second < 60;
    const bool phase = phased && valid;
    bool dosToTick = false;
    if (phase) {
        // Else to the tick, and read back as the second that runs then.
        dosToTick = !PhaseDosClock(local, want.second, control, &anchor);
        if (dosToTick) {
            SetDosToTheTick(local, want.second, &anchor);
            want.second += SinceSecond(anchor) / kTimerCyclesPerSecond;
        }
    }
    bool dosTook = Took(want, false);
    if (!dosTook && valid) {
        // What DOS's clock device computes from the time of day.
        BiosSetTickCount(TicksInSeconds(static_cast<uint32_t>(want.second)));
        dosTook = Took(want, false);
    }

    // The CMOS clock is set, and read back, at the second that runs now.
    bool cmosToSecond = false;
    // Without the timer's phase there is no instant to release the CMOS
    // clock at.
    const bool cmosPhased = phase && !dosToTick && PhaseCmosClock(local, anchor);
    // An instant set after the mark (a shift before it): the second set is
    // to begin first.
    const TickDeadline begun = TickDeadlineIn(kSecondBegunLimit);
    for (uint16_t n = 0; phase && n < 60000 && SinceSecond(anchor) < 0 && !TickExpired(begun);
         n++) {
    }
    TimeFields now;
    AddSeconds(&now, local,
               static_cast<int16_t>(phase ? SinceSecond(anchor) / kTimerCyclesPerSecond : 0));
    // The registers' BCD, 24-hour form is what the BIOS is given.
    uint8_t v[7];
    RtcValues(&now, now.year, RTC_B_24H, v);
    if (!cmosPhased) {
        cmosToSecond = phase;
        // The hour already holds any daylight saving hour: the CMOS keeps standard time.
        BiosSetRtcTime(v[2], v[1], v[0], 0);
        BiosSetRtcDate(v[3], v[4], v[5], v[6]);
    }
    want.date = DateWord(v + 3);
    want.second = SecondOfDay(now.hour, now.minute, now.second);
    const bool cmosTook = Took(want, true);

    // Without the shell DOS would answer the request with AL = 00h, which
    // reads as done: the shell is asked for first. Any code but 00h (C6h:
    // no console operator rights) leaves the server's clock as it was. The
    // server gets the second that runs now, after the wait for the CMOS clock.
    bool serverNotSet = false;
    if (gSettings.setServer) {
        serverNotSet =
            NetWareConnectionNumber() == 0 ||
            SetServerClock(now.year, now.month, now.day, now.hour, now.minute, now.second) != 0;
    }

    report.dos = !dosTook    ? kClockNotSet
                 : dosToTick ? kClockPhaseMissed
                 : phase     ? kClockInPhase
                             : kClockSet;
    report.cmos = !cmosTook      ? kClockNotSet
                  : cmosToSecond ? kClockPhaseMissed
                  : cmosPhased   ? kClockInPhase
                                 : kClockSet;
    report.server = !gSettings.setServer ? kClockNotAsked : serverNotSet ? kClockNotSet : kClockSet;
    SetInstantsFine(1);
    return report;
}

}  // namespace

ClockReport SetClocksAt(const TimeFields* local, Instant at) { return Set(local, at, true); }

ClockReport SetClocks(const TimeFields* local) {
    const Instant none = {};
    return Set(local, none, false);
}
