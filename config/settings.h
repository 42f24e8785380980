#pragma once
// The values the program works with, derived from the parameter table once
// the file is read.
#include <stdint.h>

#include "config/parmfile.h"
#include "config/zonerule.h"

struct Settings {
    int16_t portNumber;        // 1 or 2
    ZoneRule zone;             // local time; a Daylight y is in its offsets
    int32_t charDelay;         // ticks
    int32_t connectTimeLimit;  // ticks; fixed, no parameter
    int16_t redial;            // further dials after a failed one, 0 to 99
    bool gps;                  // a GPS receiver on the port, not a modem
    int16_t speedCode;         // PortSetup's code of the port's bit/s
    uint8_t ppsLine;           // the MSR bit of the receiver's pulse; 0 none
    int16_t gpsWait;           // seconds, 1 to 3600
    int16_t gpsOffset;         // ms from a second's start to its sentences, -999 to 999
};

// Holds what the built-in defaults give until DeriveSettings runs.
extern Settings gSettings;

// 0, or -1 when a value cannot be used (reported here); the program then
// ends with status 1 before anything is sent. The zone is the file's
// TimeZone line, else the TZ environment variable, else the built-in one.
int16_t DeriveSettings(const ParmEntry* table, Settings* settings);
