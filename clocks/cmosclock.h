#pragma once
// The CMOS clock (an MC146818 or its like): its read-back through the BIOS
// and the ports, its registers' forms, and its phase: the divider chain
// released so that a second change falls on a true second.
#include <stdint.h>

#include "clocks/anchor.h"
#include "clocks/reading.h"
#include "config/calendar.h"

// The CMOS clock's date and time as a reader sees them; false when the BIOS
// reports the clock not running.
bool ReadCmosClock(Reading* r);

// `t` as the time and date registers hold it in the form register B `b`
// states, seconds first, then century, year, month and day; the century
// that of the year `centuryOf`. Out of line: the phased release and the
// BIOS's setting share it.
void RtcValues(const TimeFields* t, int16_t centuryOf, uint8_t b, uint8_t* out);

// Writes `local`'s second, or one after it, into a clock whose divider chain
// is held in reset, and lets it go so that its first update, half a second
// later, ends on the next true second, as `anchor` puts it: a reader (the
// BIOS waits for UIP to read clear) sees the new second then. Judged by
// UIP's fall against that second; a miss is tried once more with the update
// as long as this clock's was (a chipset's may be shorter). True when the
// clock kept what was written and the new second became readable within a
// quarter of a millisecond of the true one.
bool PhaseCmosClock(const TimeFields* local, const Anchor& anchor);
