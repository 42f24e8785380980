#pragma once
// The MC146818 real-time clock and CMOS RAM as the AT wires it: an index at
// 70h, the data at 71h. Registers and bits under the data sheet's names.
#include <stdint.h>

const uint16_t RTC_INDEX = 0x70;  // bit 7 of the index masks NMI on the AT
const uint16_t RTC_DATA = 0x71;

const uint8_t RTC_SECONDS = 0x00;
const uint8_t RTC_MINUTES = 0x02;
const uint8_t RTC_HOURS = 0x04;  // in 12-hour mode bit 7 is PM
const uint8_t RTC_DAY_OF_WEEK = 0x06;
const uint8_t RTC_DAY = 0x07;
const uint8_t RTC_MONTH = 0x08;
const uint8_t RTC_YEAR = 0x09;
const uint8_t RTC_REG_A = 0x0A;
const uint8_t RTC_REG_B = 0x0B;
const uint8_t RTC_REG_C = 0x0C;
const uint8_t RTC_REG_D = 0x0D;
const uint8_t RTC_CENTURY = 0x32;  // the AT BIOS's byte, in BCD

const uint8_t RTC_A_UIP = 0x80;       // update in progress, or due within 244 us
const uint8_t RTC_A_DV_MASK = 0x70;   // divider chain
const uint8_t RTC_A_DV_32K = 0x20;    // 32.768 kHz time base, running
const uint8_t RTC_A_DV_RESET = 0x60;  // 11x: the chain held in reset
const uint8_t RTC_A_RS_MASK = 0x0F;   // periodic rate

const uint8_t RTC_B_SET = 0x80;  // updates inhibited, time may be written
const uint8_t RTC_B_PIE = 0x40;
const uint8_t RTC_B_AIE = 0x20;
const uint8_t RTC_B_UIE = 0x10;
const uint8_t RTC_B_SQWE = 0x08;
const uint8_t RTC_B_DM = 0x04;   // binary data (clear: BCD)
const uint8_t RTC_B_24H = 0x02;  // 24-hour mode (clear: 12-hour)
const uint8_t RTC_B_DSE = 0x01;  // the chip's own daylight saving

const uint8_t RTC_C_IRQF = 0x80;  // register C: read clears
const uint8_t RTC_C_PF = 0x40;
const uint8_t RTC_C_AF = 0x20;
const uint8_t RTC_C_UF = 0x10;  // an update ended

const uint8_t RTC_D_VRT = 0x80;  // valid RAM and time

const uint8_t RTC_HOUR_PM = 0x80;

// After a release from reset the first update comes half a second later; UIP
// rises 244 us before each update, which lasts 1,984 us at 32.768 kHz.
const uint32_t RTC_UIP_LEAD_US = 244;
const uint32_t RTC_UPDATE_US = 1984;
