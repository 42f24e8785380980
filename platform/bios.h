#pragma once
// PC BIOS: the data area at segment 40h and the real-time clock (int 1Ah).
#include <stdint.h>

#include "platform/hw/biosdata.h"

// The 16-bit word at 0040:offset (the BDA_ offsets). A single word read is one access, so it
// is consistent by itself; consistent 32-bit values are the caller's job.
uint16_t BiosDataWord(uint16_t offset);

// int 16h, AH = 01h: nonzero when a keystroke waits in the BIOS keyboard
// buffer; it is not read.
int BiosKeyWaiting();

// int 1Ah, AH = 03h: CH hour, CL minute, DH second (BCD), DL daylight flag.
void BiosSetRtcTime(uint8_t ch, uint8_t cl, uint8_t dh, uint8_t dl);
// int 1Ah, AH = 05h: CH century, CL year, DH month, DL day (BCD).
void BiosSetRtcDate(uint8_t ch, uint8_t cl, uint8_t dh, uint8_t dl);

// The real-time clock's registers as BCD bytes: for time (int 1Ah, 02h)
// hour, minute, second; for date (04h) century, year, month, day. 0, or -1
// when the BIOS reports the clock not running (carry set).
struct RtcBytes {
    uint8_t b[4];
};
int BiosGetRtcTime(RtcBytes* time);
int BiosGetRtcDate(RtcBytes* date);

// int 1Ah, AH = 01h: sets the timer tick count since midnight (CX:DX) and
// clears the midnight flag. DOS keeps its time of day in this count.
void BiosSetTickCount(uint32_t ticks);
