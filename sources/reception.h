#pragma once
// Receiving the service's time lines and its on-time marker.
#include <stdint.h>

#include "sources/limits.h"
#include "sources/linereader.h"
#include "sources/markestimate.h"
#include "sources/sample.h"
#include "ticks/timebase.h"

// The line's length including its line feed, or kNoWholeLine when no whole
// line came within kServiceLineLimit or max characters. buffer holds max + 1 bytes. A line in
// NIST's code ends at its OTM instead, which is sent back to the service at
// once: kOtmRead, with the line up to the OTM in buffer.
const int16_t kOtmRead = -5;
int16_t ReadServiceLine(uint8_t* buffer, int16_t max);

// kDone with the sample of the line that the marker followed, or of the
// line in NIST's code whose OTM was just read: its second, and the instant
// that second began: when the marker's "*", or the OTM, was read (for a
// daytime server's line, when it was taken); kNoTimeMark when none came
// (nothing written). A second outside the calendar under the settings' zone
// is not taken. A classic line counts only when it follows the line before
// it by one second, so the first marker of a call is never taken.
int16_t ReceiveTimeMark(Sample* sample);

// As ReceiveTimeMark, but a trusted "#" mark in NIST's telephone code is the
// first of up to `seconds` (fewer when the reception limit comes first):
// each trusted "#" second's OTM, with the instant it was read and the
// advance its line states, goes into `estimate` (sources/markestimate); the
// sample is the last one's second and its start as the estimate puts it.
// With seconds under 2 it is ReceiveTimeMark, and the estimate is not
// touched.
int16_t ReceiveTimeMarks(Sample* sample, int16_t seconds, MarkEstimate* estimate);
