#pragma once
// Receiving the service's time lines and its on-time marker.
#include <stdint.h>

#include "timeset/timeline.h"

const int16_t kLineBufferSize = 100;  // 99 characters and a NUL

// 1 when a byte of the current port was taken into buffer[0] (and echoed),
// 0 when none was waiting. Never waits.
int16_t ReadByteEcho(uint8_t* buffer);

// The line's length including its line feed, or -4 when no whole line came
// within 36 ticks or max characters. buffer holds max + 1 bytes.
int16_t ReadServiceLine(uint8_t* buffer, int16_t max);

// The instants that one call's lines have stated. A service states one
// second a line, so a line whose instant is not the second after the one
// before cannot be trusted: a character of it, or of the line before, was
// corrupted, or a line was lost. Start each call with started = 0.
struct LineSequence {
    UtcInstant previous;  // of the last line that converted
    int16_t started;      // previous holds an instant
};

// 1 when `utc` is exactly one second after the previous instant of `seq`,
// else 0; `utc` becomes the previous instant either way.
int16_t NextInSequence(LineSequence* seq, const UtcInstant* utc);

// 0 with the local time of the line that the marker followed, -1 when none
// came (nothing written). A marker counts only after a line that follows the
// line before it by one second, so the first marker of a call is never
// taken.
int16_t ReceiveTimeMark(TimeFields* local);
