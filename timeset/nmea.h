#pragma once
// NMEA 0183 sentences as GPS receivers send them: "$", a two-letter
// talker (GP, GN, GL, GA, BD, ...), the sentence type, comma-separated
// fields, "*" and the checksum in two hex digits (the XOR of every
// character between "$" and "*"), CR LF. Taken here:
//   RMC  hhmmss.ss,status,lat,N,lon,E,speed,course,ddmmyy,...  status A
//   GGA  hhmmss.ss,lat,N,lon,E,quality,...                     quality 1-9
//   ZDA  hhmmss.ss,dd,mm,yyyy,...
// A sentence names a whole second only: a fraction must be zero.
#include <stdint.h>

#include "timeset/timeline.h"

const int16_t kNmeaNone = 0;     // no sentence of these, or not intact: ignored
const int16_t kNmeaNoFix = 1;    // RMC status V or GGA quality 0: no time to trust
const int16_t kNmeaFix = 2;      // GGA with a fix: nothing written (it has no date)
const int16_t kNmeaInstant = 3;  // RMC with a fix, or ZDA: the whole instant

// The longest sentence, "$" to the checksum's last digit (82 with CR LF).
const int16_t kNmeaMax = 80;

// The kind of `line` (a sentence, with or without its CR LF, NUL-ended)
// and what it states in `utc`. A two-digit year is placed from twenty years
// before the release year on; a date before the release date is taken to
// be a whole number of 1024-week GPS eras behind and brought forward.
int16_t ParseNmeaSentence(const char* line, UtcInstant* utc);
