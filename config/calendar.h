#pragma once
// What the date conversion and the zone rules share of the calendar. Every
// fourth year from 1980 is a leap year, which holds to 2099.
#include <stdint.h>

// January to December, February of a common year.
extern const uint8_t kMonthLengths[12];
