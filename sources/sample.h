#pragma once
// What a time source hands over: one UTC second and where it began. The
// source judges the second; the run converts it to local time and sets the
// clocks by it.
#include "config/calendar.h"
#include "ticks/timebase.h"

struct Sample {
    UtcInstant utc;  // the second, within the calendar under the settings' zone
    Instant began;   // where it began, as this PC's timer reads it
};
