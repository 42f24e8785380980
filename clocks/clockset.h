#pragma once
// Setting the DOS clock, the CMOS clock and the NetWare server's clock.
#include <stdint.h>

#include "config/calendar.h"
#include "ticks/timebase.h"

// Sets the clocks so that the local second `local` began at `at`, an
// instant of the last few seconds: DOS's tick edges and the CMOS clock's
// second changes in phase with the true seconds where the timer and the
// clock allow it, else to the tick and to the second. Prints Was and Now,
// and what fell back.
int16_t SetClocksAt(const TimeFields* local, Instant at);

// The same for a second that begins now, without putting either clock in
// phase.
int16_t SetClocks(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                  int16_t second);

// The shell's completion code.
uint8_t SetServerClock(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                       int16_t second);

// v from 0 to 99.
uint8_t ToBcd(int16_t v);
