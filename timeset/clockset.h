#pragma once
// Setting the DOS clock, the CMOS clock and the NetWare server's clock.
#include <stdint.h>

int16_t SetClocks(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                  int16_t second);

// The shell's completion code.
uint8_t SetServerClock(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                       int16_t second);

// v from 0 to 99.
uint8_t ToBcd(int16_t v);
