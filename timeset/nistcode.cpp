// NIST's time code.
#include "timeset/nistcode.h"

namespace {

// A digit k names value slot k; "#" is a digit tested and ignored; "D" is
// DUT1 ("+.3", ACTS) or the health digit (daytime); "A" the whole
// milliseconds of msADV, one to three digits; "O" the OTM. Anything else
// must match itself.
const char kNistTemplate[] = "##### 11-22-33 44:55:66 ## 7 D A.# UTC(NIST) O";
// The largest value of each slot; the date is checked against the MJD.
const uint8_t kSlotMax[8] = {0, 99, 99, 99, 23, 59, 59, 2};

constexpr int32_t kMjdDayZero = 44239;  // 1 January 1980

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int16_t ParseNistLine(const char* line, UtcInstant* utc) {
    int16_t slot[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int16_t kind = kNistDaytime;
    const char* l = line;
    for (const char* t = kNistTemplate; *t != '\0'; t++) {
        char k = *t;
        char c = *l++;
        if (k == 'D') {
            if (c == '0') continue;
            if ((c != '+' && c != '-') || *l++ != '.') return kNistNone;
            kind = kNistActs;
            k = '#';
            c = *l++;
        } else if (k == 'A') {
            int16_t n = 0;
            for (l--; n < 3 && IsDigit(*l); n++) l++;
            if (n == 0) return kNistNone;
            continue;
        } else if (k == 'O') {
            if (c != '*' && c != '#') return kNistNone;
            continue;
        }
        if (k >= '0' && k <= '7') {
            if (!IsDigit(c)) return kNistNone;
            slot[k - '0'] = static_cast<int16_t>(slot[k - '0'] * 10 + (c - '0'));
        } else if (k == '#') {
            if (!IsDigit(c)) return kNistNone;
        } else if (k != c) {
            return kNistNone;
        }
    }
    if (*l != '\0') return kNistNone;
    for (int16_t i = 1; i < 8; i++) {
        if (slot[i] > kSlotMax[i]) return kNistNone;
    }
    int32_t mjd = 0;
    for (int16_t i = 0; i < 5; i++) mjd = mjd * 10 + (line[i] - '0');
    int32_t dayNumber = mjd - kMjdDayZero;
    if (dayNumber < 0 || dayNumber > 32767) return kNistNone;
    int16_t year, month, day;
    DayToDate(static_cast<int16_t>(dayNumber), &month, &day, &year);
    if (year % 100 != slot[1] || month != slot[2] || day != slot[3]) return kNistNone;
    utc->mjd = mjd;
    utc->secondOfDay = (slot[4] * 60 + slot[5]) * 60L + slot[6];
    return kind;
}

int16_t NistMarkTaken(NistReception* r, const char* line, int16_t starTaken, int16_t late,
                      UtcInstant* utc) {
    int16_t kind = ParseNistLine(line, utc);
    if (kind != kNistActs) return kind;
    if (!NextInSequence(&r->acts, utc) || late) return 0;
    while (*line != '\0') line++;
    return line[-1] == '#' || starTaken;
}
