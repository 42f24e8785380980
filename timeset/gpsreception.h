#pragma once
// Time from a GPS receiver's NMEA sentences on the current port.
#include <stdint.h>

#include "ticks/timebase.h"
#include "timeset/timeline.h"

// Reads and echoes sentences until two bursts of them, a second apart,
// have named consecutive seconds with a fix, and with .Pps each came within
// 900 ms of an edge of the pulse, the two edges a second apart (within 1 ms).
// When five seconds have come so without such edges, one line says there
// is no pulse and the sentences' time is taken. kDone with the later
// second's local time, and where it began: the pulse's edge, or GpsOffset
// before the first character of its sentences. kNoGpsTime when none came
// within GpsWait (or its local time lies outside the calendar);
// kStoppedByKey when a key was found waiting (it stays waiting). A burst is
// the sentences from a quiet line to the next quiet: any sentence in it
// without a fix, or two that name different seconds, and it is not used.
int16_t ReceiveGpsTime(TimeFields* local, Instant* began);
