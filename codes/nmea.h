#pragma once
// NMEA 0183 sentences as GPS receivers send them: "$", a two-letter
// talker (GP, GN, GL, GA, BD, ...), the sentence type, comma-separated
// fields, "*" and the checksum in two hex digits (the XOR of every
// character between "$" and "*"), CR LF. Taken here:
//   RMC  hhmmss.ss,status,lat,N,lon,E,speed,course,ddmmyy,...  status A
//   GGA  hhmmss.ss,lat,N,lon,E,quality,...                     quality 1-9
//   ZDA  hhmmss.ss,dd,mm,yyyy,...                               no fix stated
// A sentence names a whole second only: a fraction must be zero (a 5 Hz
// receiver's .20 to .80 sentences are ignored). ZDA states no fix: a
// receiver sends it from its own clock before it has one.
#include <stdint.h>

#include "codes/timeline.h"

const int16_t kNmeaNone = 0;     // no sentence of these, or not intact: ignored
const int16_t kNmeaNoFix = 1;    // RMC status not A, GGA quality not 1-9: no time to trust
const int16_t kNmeaFix = 2;      // GGA with a fix: its second, mjd -1 (it has no date)
const int16_t kNmeaInstant = 3;  // RMC with a fix: the whole instant
const int16_t kNmeaClock = 4;    // ZDA: the whole instant of the receiver's clock, no fix stated

// The longest sentence, "$" to the checksum's last digit (82 with CR LF).
const int16_t kNmeaMax = 80;

// The kind of `line` (a sentence, with or without its CR LF, NUL-ended)
// and what it states in `utc` (nothing for kNmeaNone and kNmeaNoFix). A
// two-digit year is placed from twenty years before the release year on; a
// date up to one 1024-week GPS era before the release date is taken to be
// a receiver that lost count of the weeks and brought forward. One earlier
// than that is no such receiver (1980-01-06, a firmware's date): refused.
int16_t ParseNmeaSentence(const char* line, UtcInstant* utc);
