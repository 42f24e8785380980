#pragma once
// PC BIOS: the data area at segment 40h and the real-time clock (int 1Ah).
#include <stdint.h>

// The 16-bit word at 0040:offset. A single word read is one access, so it
// is consistent by itself; consistent 32-bit values are the caller's job.
uint16_t BiosDataWord(uint16_t offset);

const uint16_t kBiosComTable = 0x00;  // COM1 base at +0, COM2 at +2; 0 = absent
const uint16_t kBiosTickLow = 0x6C;   // timer ticks since midnight, low word
const uint16_t kBiosTickHigh = 0x6E;

// int 16h, AH = 01h: nonzero when a keystroke waits in the BIOS keyboard
// buffer; it is not read.
int BiosKeyWaiting();

// int 1Ah, AH = 03h: CH hour, CL minute, DH second (BCD), DL daylight flag.
void BiosSetRtcTime(uint8_t ch, uint8_t cl, uint8_t dh, uint8_t dl);
// int 1Ah, AH = 05h: CH century, CL year, DH month, DL day (BCD).
void BiosSetRtcDate(uint8_t ch, uint8_t cl, uint8_t dh, uint8_t dl);
