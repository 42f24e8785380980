#pragma once
// Setting the clocks by a sample, and the setting's report on the console:
// Was and Now, and what fell back.
#include "clocks/clockset.h"
#include "sources/sample.h"

// `now` is the local second the clocks were set to.
void ShowClockReport(const ClockReport& report, const TimeFields* now);

// The clocks set by a source's sample, converted to local time under the
// settings' zone here, once, and the report shown. False, with nothing set,
// for a second the calendar does not hold (a source hands over none).
bool SetClocksBy(const Sample& sample);
