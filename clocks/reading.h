#pragma once
// A clock as set or as read back, in the form the DOS and the CMOS clock
// share for comparing the two.
#include <stdint.h>

#include "config/calendar.h"

// Its date as four bytes in the clock's own form, and its second of the day.
struct Reading {
    uint32_t date;
    int32_t second;
};

// The low byte of a date or time field, as DOS and NetWare take them.
inline uint8_t Low(int16_t v) { return static_cast<uint8_t>(v & 0xFF); }

// A date's four bytes in one word, in the order the clock gives them: for
// DOS day, month and year (16 bits); for the CMOS century, year, month and
// day. Compared only with a word taken the same way.
uint32_t DateWord(const void* bytes);

// v from 0 to 99.
uint8_t ToBcd(int16_t v);
uint8_t FromBcd(uint8_t b);
