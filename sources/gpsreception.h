#pragma once
// Time from a GPS receiver's NMEA sentences on the current port.
#include <stdint.h>

#include "sources/limits.h"
#include "sources/sample.h"

// Reads and echoes sentences, gathering them by the second they name (not
// by quiet on the line: a busy receiver's line never is; a 5 Hz receiver's
// sentences of a fraction of a second are ignored). A second is judged when
// a sentence names the next one, so no more of its own can come: it is
// good when a sentence of it stated a fix (RMC status A, GGA quality 1-9),
// one dated it (RMC, or ZDA beside a GGA), and none said there was no fix,
// dated it otherwise, or came a burst later (a second named twice). Its
// pulse is the last one before its first sentence, within 1.1 s of it, and
// not the pulse of the second judged before. Two good seconds that follow
// each other, with .Pps their pulses a second apart (within 1 ms), end the
// wait: kDone with the sample of the second that runs then (the later
// second, or whole seconds on), and where it began: its pulse's leading
// edge, or GpsOffset before the first character of its sentences. When five
// seconds have come so without such pulses, one line says there is no pulse
// and the sentences' time is taken. kNoGpsTime when none came within GpsWait
// (or the second lies outside the calendar under the settings' zone);
// kStoppedByKey when a key was found waiting (it stays waiting).
int16_t ReceiveGpsTime(Sample* sample);
