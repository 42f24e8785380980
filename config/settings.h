#pragma once
// The values the program works with, derived from the parameter table once
// the file is read. Nothing after the derivation looks a value up by its key.
#include <stdint.h>

#include "config/zonerule.h"

struct ParmEntry;

struct Settings {
    int16_t portNumber;        // 1 or 2
    ZoneRule zone;             // local time; a Daylight y is in its offsets
    int32_t charDelay;         // ticks
    int32_t connectTimeLimit;  // ticks; fixed, no parameter
    int16_t redial;            // further dials after a failed one, 0 to 99
    // The modem strings and the answer lists, as the table holds them (its
    // buffers, for the life of the program); null for a table without the row.
    const char* dialString;
    const char* hangUp;
    const char* connectMsgs;  // items that mean connected, led by their delimiter
    const char* failMsgs;     // items that mean the call failed
    bool setServer;           // SetServer y or Y: the NetWare server's clock too
    bool gps;                 // a GPS receiver on the port, not a modem
    int16_t speedCode;        // PortSetup's code of the port's bit/s
    uint8_t ppsLine;          // the MSR bit of the receiver's pulse; 0 none
    int16_t gpsWait;          // seconds, 1 to 3600
    int16_t gpsOffset;        // ms from a second's start to its sentences, -999 to 999
};

// Zero until DeriveSettings runs. The built-in settings are what it derives
// from ParmTable as ParmTableReset leaves it: a key is its row there, with
// its default as text, and its field here, set by name in DeriveSettings.
extern Settings gSettings;

// kSettingsDerived, or kSettingsRefused when a value cannot be used
// (reported here); the program then ends with status 1 before anything is
// sent. The zone is the file's
// TimeZone line, else the TZ environment variable, else the built-in one.
const int16_t kSettingsDerived = 0;
const int16_t kSettingsRefused = -1;
int16_t DeriveSettings(const ParmEntry* table, Settings* settings);
