#pragma once
// The matcher that reads a line against a template of its fixed form: one
// walk serves the service's lines and NIST's.
#include <stdint.h>

// Walks template `t` and `line` side by side, to the template's end: a
// digit k (0 to 7) is a decimal digit added to slot k, "J" one added to
// the MJD, "#" any decimal digit, "_" a decimal digit or a blank, "~" a
// "+" or "-", "O" a "*" or "#"; any other character stands for itself. 1
// when the line matches and ends with the template. Slots and MJD start at 0.
const int16_t kTemplateSlots = 8;
int16_t MatchTemplate(const char* t, const char* line, int16_t* slot, int32_t* mjd);
