#pragma once
// What the receptions share: a byte read and echoed, and the line buffer.
#include <stdint.h>

// 99 characters and a NUL: a service line, or an NMEA sentence (82 at most).
const int16_t kLineBufferSize = 100;

// 1 when a byte of the current port was taken into buffer[0] (and echoed),
// 0 when none was waiting. Never waits.
int16_t ReadByteEcho(uint8_t* buffer);
