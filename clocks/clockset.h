#pragma once
// Setting the clocks: the DOS clock, the CMOS clock and the NetWare server's
// clock, and the report of what was found and done, which the run prints.
#include <stdint.h>

#include "config/calendar.h"
#include "platform/dos.h"
#include "ticks/timebase.h"

// What became of one clock.
enum ClockOutcome {
    kClockInPhase,      // set, its tick edges or second changes on the true seconds
    kClockSet,          // set as asked, without a phase (none was asked for)
    kClockPhaseMissed,  // a phase was asked for: set to the tick (DOS) or the second (CMOS)
    kClockNotSet,       // the read-back did not show it (the server: refused)
    kClockNotAsked,     // the server: SetServer is off
};

// What the setting found and did. Each clock's state before the set goes
// beside its outcome.
struct ClockReport {
    // The DOS clock just before the set, as DOS gave it ("Was").
    DosDate dosDateWas;
    DosTime dosTimeWas;
    ClockOutcome dos;
    ClockOutcome cmos;
    ClockOutcome server;
};

// Sets the clocks so that the local second `local` began at `at`, an
// instant of the last few seconds: DOS's tick edges and the CMOS clock's
// second changes in phase with the true seconds where the timer and the
// clock allow it, else to the tick and to the second.
ClockReport SetClocksAt(const TimeFields* local, Instant at);

// The same for a second that begins now, without putting either clock in
// phase.
ClockReport SetClocks(const TimeFields* local);
