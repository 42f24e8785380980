#pragma once
// The program's release date. No clock is ever set to a date before it: a
// receiver that states one has lost its calendar (the GPS week rollover).
#include <stdint.h>

const int16_t kReleaseYear = 2026;
const int32_t kReleaseMjd = 61399;  // 25 December 2026
