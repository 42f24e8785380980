#pragma once
// Time from a GPS receiver's NMEA sentences on the current port.
#include <stdint.h>

#include "timeset/timeline.h"

// A second the receiver named, and where it began.
struct GpsSecond {
    UtcInstant utc;
    // FIXME: a tick count, good to a tick; an Instant of the timebase once
    // it is in, and then the pulse's edge where the receiver gives one.
    uint32_t began;
};

// Reads and echoes sentences until two bursts of them, a second apart,
// have named consecutive seconds with a fix. kDone with the later second;
// kNoGpsTime when none came within GpsWait; kStoppedByKey when a key was
// found waiting (it stays waiting). A burst is the sentences from a quiet line to the next quiet:
// any sentence in it without a fix, or two that name different seconds,
// and it is not used.
int16_t ReceiveGpsTime(GpsSecond* second);

// Sets the clocks to the first second after `second` that has not begun
// yet, at its start. kDone, or kNoGpsTime when its local time lies outside
// the calendar (nothing set).
int16_t SetClocksFromGps(const GpsSecond* second);
