#pragma once
// The 8254 programmable interval timer as the PC wires it: channel 0 drives
// IRQ0 from the 1,193,180 Hz clock. Ports and bits under the data sheet's
// names; the program and the simulated timer take them from here.
#include <stdint.h>

const uint16_t PIT_COUNTER0 = 0x40;  // channel 0 count: write to load, read the count or status
const uint16_t PIT_CONTROL = 0x43;   // control word, latch and read-back commands

// Control word: SC1-SC0 select the channel (11: read-back), RW1-RW0 the
// access (00: counter latch command), M2-M0 the mode, BCD.
const uint8_t PIT_SC_COUNTER0 = 0x00;
const uint8_t PIT_SC_READBACK = 0xC0;
const uint8_t PIT_RW_LATCH = 0x00;
const uint8_t PIT_RW_LSB = 0x10;
const uint8_t PIT_RW_MSB = 0x20;
const uint8_t PIT_RW_LSB_MSB = 0x30;
const uint8_t PIT_RW_MASK = 0x30;
const uint8_t PIT_MODE_MASK = 0x0E;
const uint8_t PIT_MODE0 = 0x00;  // interrupt on terminal count
const uint8_t PIT_MODE2 = 0x04;  // rate generator
const uint8_t PIT_MODE3 = 0x06;  // square wave
const uint8_t PIT_BCD = 0x01;

// Read-back command: bits clear to latch (active low), then the channels.
const uint8_t PIT_RB_NO_COUNT = 0x20;   // COUNT#: set leaves the count unlatched
const uint8_t PIT_RB_NO_STATUS = 0x10;  // STATUS#: set leaves the status unlatched
const uint8_t PIT_RB_COUNTER0 = 0x02;

// Status byte: OUT, NULL COUNT, then the control word's RW, mode and BCD.
const uint8_t PIT_STATUS_OUT = 0x80;
const uint8_t PIT_STATUS_NULL = 0x40;  // a count written is not yet in the counter

// The BIOS's channel 0: mode 3 with count 0 (65536), 18.2 ticks a second.
const uint8_t PIT_BIOS_CONTROL = PIT_SC_COUNTER0 | PIT_RW_LSB_MSB | PIT_MODE3;
const uint32_t PIT_CLOCK_HZ = 1193180;
const uint32_t PIT_BIOS_PERIOD = 65536;
