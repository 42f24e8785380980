#pragma once
// The DOS clock: its read-back, the tick count of a time of day, and its
// phase: the timer restarted at a true tick edge.
#include <stdint.h>

#include "clocks/anchor.h"
#include "clocks/reading.h"
#include "config/calendar.h"

// The DOS clock's date and time as DOS gives them.
void ReadDosClock(Reading* r);

// Channel 0 as the BIOS runs it: mode 3 or 2 (the rate generator), both
// bytes, binary, and a count of 65536; gives the control word that restarts
// it so, 0 when it does not run so.
uint8_t TimerAtBiosRate();

// Restarts channel 0 with `control` (TimerAtBiosRate's) at the true edge of
// a tick and sets the tick count for it: afterwards edge N falls N x 65536
// cycles after midnight. `second` is `local`'s second of the day, `anchor`
// where the true time stands against the timer; once a restart is made it
// holds the restart. True, in phase, when the count read back says it took.
bool PhaseDosClock(const TimeFields* local, int32_t second, uint8_t control, Anchor* anchor);

// The DOS clock without its phase: the tick count set right after an edge
// to the tick the true time is in there, rounded, so that it is within a
// tick of true time from then on. Not before the day's start: an instant
// set after the mark waits for it. `anchor` then holds where the true time
// stands against the count set (unchanged when none was set).
void SetDosToTheTick(const TimeFields* local, int32_t second, Anchor* anchor);
