#pragma once
// The PC BIOS data area at segment 40h: the offsets the program and the
// simulated BIOS use, under the names of the BIOS listing.
#include <stdint.h>

const uint16_t BDA_SEGMENT = 0x40;
const uint16_t BDA_RS232_BASE = 0x00;  // words: COM1 base at +0, COM2 at +2; 0 = absent
const uint16_t BDA_TIMER_LOW = 0x6C;   // word: timer ticks since midnight, low half
const uint16_t BDA_TIMER_HIGH = 0x6E;  // word: high half
const uint16_t BDA_TIMER_OFL = 0x70;   // byte: set by the timer when the count wraps
const uint16_t BDA_BIOS_BREAK = 0x71;  // byte: bit 7 set by Ctrl-Break
const uint8_t BDA_BREAK_BIT = 0x80;

// Timer ticks in a day (1800B0h): the BIOS wraps the count to 0 here.
const uint32_t kTicksPerDay = 1573040;
