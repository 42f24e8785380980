// Derivation of the settings from the parameter table.
#include "config/settings.h"

#include "config/parmfile.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "ticks/durations.h"

namespace {

// The messages of the settings, in the start-up section with them.
HL_STARTUP_DATA const char kTooLong[] = "%s is too long\n";
HL_STARTUP_DATA const char kBad[] = "Bad %s: %s\n";
HL_STARTUP_DATA const char kBadDaylight[] = "Bad Daylight: %c\n";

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

HL_STARTUP char FirstChar(const ParmEntry* table, const char* key) {
    const char* value = ParmLookup(table, key);
    return value == nullptr ? '\0' : value[0];
}

}  // namespace

// What the built-in defaults give: COM1, UTC-5, no character delay.
Settings gSettings = {
    1,    {-5 * 60, -5 * 60, {}, {}}, 0, kConnectTimeLimit, 0, nullptr, nullptr, nullptr, nullptr,
    false};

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
    settings->portNumber = FirstChar(table, "ComPort") == '1' ? 1 : 2;

    const ParmEntry* row = ParmRow(table, "TimeZone");
    const char* name = "TimeZone";
    const char* text = row == nullptr ? "" : row->value;
    char tz[kZoneTextMax + 1];
    if (row == nullptr || !(row->fit & kFromFile)) {
        // An empty TZ is none: DOS's SET removes a variable it would empty.
        int16_t length = DosGetEnv("TZ", tz, sizeof tz);
        if (tz[0] != '\0') {
            name = "TZ";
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
    char daylight = FirstChar(table, "Daylight");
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
    settings->dialString = ParmLookup(table, "DialString");
    settings->hangUp = ParmLookup(table, "HangUp");
    settings->connectMsgs = ParmLookup(table, "ConnectMsgs");
    settings->failMsgs = ParmLookup(table, "FailMsgs");
    settings->setServer = (FirstChar(table, "SetServer") | 0x20) == 'y';
    settings->charDelay = static_cast<int32_t>(DecimalValue(ParmLookup(table, "CharDelay")));
    settings->connectTimeLimit = kConnectTimeLimit;
    // Two characters at most; a negative count dials once, as without the key.
    int32_t redial = static_cast<int32_t>(DecimalValue(ParmLookup(table, "Redial")));
    settings->redial = static_cast<int16_t>(redial < 0 ? 0 : redial);
    return kSettingsDerived;
}
