#pragma once
// Text built in a caller's buffer, cut at its size and always ended by a
// NUL: the console's formatter writes to the console alone.
// FIXME: not yet called by the program; the run and /A come next.
#include <stdint.h>

struct DriftText {
    char* out;
    uint16_t size;    // the buffer's bytes, the NUL included
    uint16_t length;  // the characters kept
};

void DriftTextStart(DriftText* t, char* out, uint16_t size);
void DriftTextPut(DriftText* t, const char* text);
// `value` in decimal, zeros before it to at least `digits` digits.
void DriftTextNumber(DriftText* t, uint32_t value, uint8_t digits);
