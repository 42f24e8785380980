#pragma once
// The receptions' statuses and limits, in one block, in BIOS timer ticks
// (kDone and kStoppedByKey are the waits', ticks/ticks.h).
#include <stdint.h>

#include "ticks/durations.h"

// ReadServiceLine: no whole line within the line limit or the buffer.
const int16_t kNoWholeLine = -4;
// ReceiveTimeMark: no trusted time mark came within the reception limit.
const int16_t kNoTimeMark = -1;
// ReceiveGpsTime: no two good seconds in a row within GpsWait, or the
// second lies outside the calendar.
const int16_t kNoGpsTime = -1;

// A whole service line must come within this.
const int32_t kServiceLineLimit = TicksFromSeconds(2);
// Reception: the limit for a trusted mark, until a line in NIST's code
// extends it to kNistLimit.
const int32_t kTimeMarkLimit = 6 * kWholeTicksPerSecond;
// The reception limit once a line in NIST's code has come: ACTS sends a
// header of about two seconds, needs three echoed OTMs to measure the line
// and then marks with "#"; 20 seconds leave room for that and for a few bad
// lines. A "*" mark is taken only in the limit's last two seconds, so that
// without a working echo the last good "*" mark counts.
const int32_t kNistLimit = TicksFromSeconds(20);
const int32_t kNistStarFrom = kNistLimit - TicksFromSeconds(2);
// A daytime line waits in the port at most through the dial's pause (1 s)
// and carrier wait (2 s) after CONNECT (modem/modemstatus.h; the run checks
// that they agree): twice that is no real age (the count was set).
const int32_t kLongestLineAge = 2 * (TicksFromSeconds(1) + TicksFromSeconds(2));
