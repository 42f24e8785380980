#pragma once
// Receiving the service's time lines and its on-time marker.
#include <stdint.h>

#include "codes/timeline.h"
#include "sources/limits.h"
#include "sources/markestimate.h"
#include "ticks/timebase.h"

const int16_t kLineBufferSize = 100;  // 99 characters and a NUL

// 1 when a byte of the current port was taken into buffer[0] (and echoed),
// 0 when none was waiting. Never waits.
int16_t ReadByteEcho(uint8_t* buffer);

// The line's length including its line feed, or kNoWholeLine when no whole
// line came within kServiceLineLimit or max characters. buffer holds max + 1 bytes. A line in
// NIST's code ends at its OTM instead, which is sent back to the service at
// once: kOtmRead, with the line up to the OTM in buffer.
const int16_t kOtmRead = -5;
int16_t ReadServiceLine(uint8_t* buffer, int16_t max);

// kDone with the local time of the line that the marker followed, or of the
// line in NIST's code whose OTM was just read, and in `at` (unless null) the
// instant that second began: when the marker's "*", or the OTM, was read
// (for a daytime server's line, when it was taken); kNoTimeMark when none
// came (nothing written). The zone is the settings'. A classic line counts
// only when it follows the line before it by one second, so the first
// marker of a call is never taken.
int16_t ReceiveTimeMark(TimeFields* local, Instant* at);

// As ReceiveTimeMark, but a trusted "#" mark in NIST's telephone code is the
// first of up to `seconds` (fewer when the reception limit comes first):
// each trusted "#" second's OTM, with the instant it was read and the
// advance its line states, goes into `estimate` (sources/markestimate);
// local is the last one's second and `at` its start as the estimate puts
// it. With seconds under 2 it is ReceiveTimeMark, and the estimate is not
// touched.
int16_t ReceiveTimeMarks(TimeFields* local, Instant* at, int16_t seconds, MarkEstimate* estimate);
