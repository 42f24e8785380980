#pragma once
// The NetWare file server's clock, through the shell.
#include <stdint.h>

// The shell's completion code: 00h set.
uint8_t SetServerClock(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                       int16_t second);
