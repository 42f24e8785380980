#pragma once
// PC BIOS: the data area at segment 40h and the real-time clock (int 1Ah).
#include <stdint.h>

#include "platform/hw/biosdata.h"

// The 16-bit word at 0040:offset (the BDA_ offsets). A single word read is one access, so it
// is consistent by itself; consistent 32-bit values are the caller's job.
uint16_t BiosDataWord(uint16_t offset);

// int 1Ah, AH = 03h: CH hour, CL minute, DH second (BCD), DL daylight flag.
void BiosSetRtcTime(uint8_t ch, uint8_t cl, uint8_t dh, uint8_t dl);
// int 1Ah, AH = 05h: CH century, CL year, DH month, DL day (BCD).
void BiosSetRtcDate(uint8_t ch, uint8_t cl, uint8_t dh, uint8_t dl);
