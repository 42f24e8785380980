#pragma once
// Receiving the service's time lines and its on-time marker.
#include <stdint.h>

#include "ticks/timebase.h"
#include "timeset/timeline.h"

const int16_t kLineBufferSize = 100;  // 99 characters and a NUL

// 1 when a byte of the current port was taken into buffer[0] (and echoed),
// 0 when none was waiting. Never waits.
int16_t ReadByteEcho(uint8_t* buffer);

// The line's length including its line feed, or -4 when no whole line came
// within 36 ticks or max characters. buffer holds max + 1 bytes. A line in
// NIST's code ends at its OTM instead, which is sent back to the service at
// once: kOtmRead, with the line up to the OTM in buffer.
const int16_t kOtmRead = -5;
int16_t ReadServiceLine(uint8_t* buffer, int16_t max);

// 0 with the local time of the line that the marker followed, or of the
// line in NIST's code whose OTM was just read, and in `at` (unless null) the
// instant that second began: when the marker's "*", or the OTM, was read
// (for a daytime server's line, when it was taken); -1 when none came
// (nothing written). A classic line counts only when it follows the line
// before it by one second, so the first marker of a call is never taken.
int16_t ReceiveTimeMark(TimeFields* local, Instant* at);
