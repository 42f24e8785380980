#pragma once
// A UTC instant as local time, from 1980 to 2069 (config/calendar).
#include <stdint.h>

#include "config/calendar.h"
#include "config/zonerule.h"

// The local date and time of `utc` under `zone` (its rule decides daylight
// time from `utc`). 1 when it lies within the calendar's range (fields
// written), else 0.
int UtcToLocal(const UtcInstant* utc, const ZoneRule* zone, TimeFields* local);

// Whether UtcToLocal would take `utc` under `zone`: a source refuses a second
// the clocks cannot be set to.
bool InCalendar(const UtcInstant* utc, const ZoneRule* zone);
