#pragma once
// The values the program works with, derived from the parameter table once
// the file is read.
#include <stdint.h>

#include "config/parmfile.h"

struct Settings {
    int16_t portNumber;        // 1 or 2
    int16_t zoneOffset;        // hours added to UTC, daylight saving included
    int32_t charDelay;         // ticks
    int32_t connectTimeLimit;  // ticks; fixed, no parameter
    int16_t redial;            // further dials after a failed one, 0 to 99
};

// Holds what the built-in defaults give until DeriveSettings runs.
extern Settings gSettings;

// 0, or -1 when a value cannot be used (reported here); the program then
// ends with status 1 before anything is sent.
int16_t DeriveSettings(const ParmEntry* table, Settings* settings);
