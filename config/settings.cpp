// Derivation of the settings from the parameter table.
#include "config/settings.h"

#include "config/parmfile.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/hw/uart8250.h"
#include "ticks/durations.h"

namespace {

// The messages of the settings, in the start-up section with them.
HL_STARTUP_DATA const char kTooLong[] = "%s is too long\n";
HL_STARTUP_DATA const char kBad[] = "Bad %s: %s\n";
HL_STARTUP_DATA const char kBadDaylight[] = "Bad Daylight: %c\n";
// The environment variable of the zone.
HL_STARTUP_DATA const char kTzName[] = "TZ";

// Leading blanks and tabs, an optional sign, digits; no digits gives 0.
// Unsigned arithmetic, so that a long run of digits wraps instead of
// overflowing.
HL_STARTUP uint32_t DecimalValue(const char* text) {
    if (text == nullptr) return 0;
    while (*text == ' ' || *text == '\t') text++;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        text++;
    }
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10u + static_cast<uint32_t>(*text - '0');
    }
    return negative ? 0u - value : value;
}

// The place of `text` among the NUL-ended names of `list` (an empty name
// ends it), in any case; -1 for none.
HL_STARTUP int16_t Choice(const char* text, const char* list) {
    for (int16_t i = 0; *list != '\0'; i++) {
        const char* a = text;
        // Only letters fold: a control character must not pass for a digit.
        while (*a != '\0' && (*a == *list || ((*a | 0x20) == *list && *list >= 'a'))) {
            a++;
            list++;
        }
        if (*a == '\0' && *list == '\0') return i;
        while (*list++ != '\0') {
        }
    }
    return -1;
}

// An optional "-" and one to four digits, nothing else, from lo to hi.
HL_STARTUP bool Whole(const char* text, int16_t lo, int16_t hi, int16_t* value) {
    const char* p = text + (*text == '-');
    int16_t n = 0;
    while (p[n] >= '0' && p[n] <= '9') n++;
    int16_t v = static_cast<int16_t>(DecimalValue(text));
    *value = v;
    return n > 0 && n <= 4 && p[n] == '\0' && v >= lo && v <= hi;
}

HL_STARTUP_DATA const char kSources[] = "modem\0gps\0";
HL_STARTUP_DATA const char kRates[] =
    "300\0"
    "1200\0"
    "2400\0"
    "4800\0"
    "9600\0"
    "19200\0"
    "38400\0"
    "57600\0"
    "115200\0";
// PortSetup's codes for those rates.
HL_STARTUP_DATA const uint8_t kSpeedCodes[] = {1, 3, 4, 5, 6, 7, 8, 10, 9};
HL_STARTUP_DATA const char kPpsNames[] = "n\0dcd\0cts\0dsr\0";
HL_STARTUP_DATA const uint8_t kPpsLines[] = {0, MSR_DCD, MSR_CTS, MSR_DSR};

HL_STARTUP int16_t Refused(const char* key, const char* text) {
    ConPrintf(kBad, key, text);
    return kSettingsRefused;
}

// The GPS keys in table order; the first bad one is named.
HL_STARTUP int16_t DeriveGps(const ParmEntry* table, Settings* settings) {
    const char* text = ParmLookup(table, kKeySource);
    int16_t v = Choice(text, kSources);
    if (v < 0) return Refused(kKeySource, text);
    settings->gps = v == 1;

    const ParmEntry* row = ParmRow(table, kKeyBaud);
    text = row->value;
    // The built-in empty value: 1200 bit/s with the modem, 4800 with a
    // receiver. An empty line in the file is none of the rates.
    if (text[0] == '\0' && !(row->fit & kFromFile)) {
        v = static_cast<int16_t>(1 + 2 * settings->gps);
    } else {
        v = Choice(text, kRates);
    }
    if (v < 0) return Refused(kKeyBaud, text);
    settings->speedCode = kSpeedCodes[v];

    text = ParmLookup(table, kKeyPps);
    v = Choice(text, kPpsNames);
    if (v < 0) return Refused(kKeyPps, text);
    settings->ppsLine = kPpsLines[v];

    text = ParmLookup(table, kKeyGpsWait);
    if (!Whole(text, 1, 3600, &settings->gpsWait)) return Refused(kKeyGpsWait, text);

    text = ParmLookup(table, kKeyGpsOffset);
    if (!Whole(text, -999, 999, &settings->gpsOffset)) return Refused(kKeyGpsOffset, text);
    return kSettingsDerived;
}

HL_STARTUP char FirstChar(const ParmEntry* table, const char* key) {
    const char* value = ParmLookup(table, key);
    return value == nullptr ? '\0' : value[0];
}

}  // namespace

// Zero until derived: no default is written here (see settings.h).
Settings gSettings;

HL_STARTUP int16_t DeriveSettings(const ParmEntry* table, Settings* settings) {
    // A modem string cut at its buffer has lost its end, "\r" and all: the
    // modem would take the next string as the rest of the line. A zone cut
    // may still read, as another zone.
    for (const ParmEntry* row = table; row->key != nullptr; row++) {
        if ((row->fit & (kMustFit | kWasCut)) == (kMustFit | kWasCut)) {
            ConPrintf(kTooLong, row->key);
            return kSettingsRefused;
        }
    }
    settings->portNumber = FirstChar(table, kKeyComPort) == '1' ? 1 : 2;

    const ParmEntry* row = ParmRow(table, kKeyTimeZone);
    const char* name = kKeyTimeZone;
    const char* text = row == nullptr ? "" : row->value;
    // In the start-up section, which the heap reuses, rather than on the
    // main stack, which the deepest calls of all size.
    HL_STARTUP_VAR static char tz[kZoneTextMax + 1];
    if (row == nullptr || !(row->fit & kFromFile)) {
        // An empty TZ is none: DOS's SET removes a variable it would empty.
        int16_t length = DosGetEnv(kTzName, tz, sizeof tz);
        if (tz[0] != '\0') {
            name = kTzName;
            text = tz;
            if (length < 0) {
                ConPrintf(kTooLong, name);
                return kSettingsRefused;
            }
        }
    }
    int16_t form = ZoneRead(text, &settings->zone);
    if (form == kZoneBad) {
        ConPrintf(kBad, name, text);
        return kSettingsRefused;
    }
    // y, Y, n, N or nothing (the case bit set, y and n are the only
    // letters those four become).
    char daylight = FirstChar(table, kKeyDaylight);
    if ((daylight | 0x20) == 'y') {
        // A rule has its own daylight time.
        if (form == kZoneHours) {
            settings->zone.standard += 60;
            settings->zone.daylight = settings->zone.standard;
        }
    } else if ((daylight | 0x20) != 'n' && daylight != '\0') {
        ConPrintf(kBadDaylight, daylight);
        return kSettingsRefused;
    }
    settings->dialString = ParmLookup(table, kKeyDialString);
    settings->hangUp = ParmLookup(table, kKeyHangUp);
    settings->connectMsgs = ParmLookup(table, kKeyConnectMsgs);
    settings->failMsgs = ParmLookup(table, kKeyFailMsgs);
    settings->setServer = (FirstChar(table, kKeySetServer) | 0x20) == 'y';
    settings->charDelay = static_cast<int32_t>(DecimalValue(ParmLookup(table, kKeyCharDelay)));
    settings->connectTimeLimit = kConnectTimeLimit;
    // Two characters at most; a negative count dials once, as without the key.
    int32_t redial = static_cast<int32_t>(DecimalValue(ParmLookup(table, kKeyRedial)));
    settings->redial = static_cast<int16_t>(redial < 0 ? 0 : redial);
    return DeriveGps(table, settings);
}
