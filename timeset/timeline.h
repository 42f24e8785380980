#pragma once
// The time service's line format and the calendar from 1980 to 2069.
#include <stdint.h>

// 1 when `line` is a service line such as "50000 283 154500 UTC\r\n" within
// the calendar's range: writes the local date and time, the zone offset of
// gSettings applied. 0 otherwise, nothing written.
int ParseTimeLine(const char* line, int16_t* year, int16_t* month, int16_t* day, int16_t* hour,
                  int16_t* minute, int16_t* second);

// Day 0 is 1 January 1980; `dayNumber` runs from 0 to 32767.
void DayToDate(int16_t dayNumber, int16_t* month, int16_t* day, int16_t* year);
