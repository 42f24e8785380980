#pragma once
// The clock setting's report on the console: Was and Now, and what fell
// back.
#include "clocks/clockset.h"

// `now` is the local second the clocks were set to.
void ShowClockReport(const ClockReport& report, const TimeFields* now);
