// NMEA 0183 sentences.
#include "codes/nmea.h"

#include "codes/template.h"
#include "config/calendar.h"
#include "config/release.h"
#include "platform/crt.h"

namespace {

constexpr int32_t kGpsEraDays = 7168;  // 1024 weeks
// Two-digit years from here on, a hundred of them.
constexpr int16_t kFirstYear = kReleaseYear - 20;

const char kHex[] = "0123456789abcdef";

// In either case: a digit has the case bit set already, and no control
// character becomes one.
bool HexIs(char c, uint8_t value) { return c >= '0' && (c | 0x20) == kHex[value]; }

// The field after the n-th comma, or the "*" when there is none: no test
// of a field passes a "*", so callers need no check of their own.
const char* Field(const char* p, int16_t n) {
    for (; *p != '*'; p++) {
        if (*p == ',' && --n == 0) return p + 1;
    }
    return p;
}

bool FieldEnds(const char* p) { return *p == ',' || *p == '*'; }

// Whether `fields` fields from the n-th on, to the end of the last, read
// as template `t` (MatchTemplate's) into `slot`; 15 characters at most are
// copied to match, more than any template takes. Only the time, field 1,
// may have a fraction, of zeros: a sentence names a whole second.
bool Match(const char* body, int16_t n, int16_t fields, const char* t, int16_t* slot) {
    const char* p = Field(body, n);
    char text[16];
    char* out = text;
    while (out < text + 15 && *p != '*' && *p != '.' && (*p != ',' || --fields != 0)) *out++ = *p++;
    *out = '\0';
    if (*p == '.' && n == 1) {
        while (*++p == '0') {
        }
    }
    int32_t unused;
    return FieldEnds(p) && MatchTemplate(t, text, slot, &unused);
}

// The MJD of a date from 1980 to 2099; -1 outside them, for a day the
// month does not have, or for one more than an era before the release date.
int32_t DateMjd(int16_t year, int16_t month, int16_t day) {
    int32_t days = DayOfDate(year, month, day);
    if (days < 0) return -1;
    // A receiver that lost count of GPS weeks is an era behind.
    if (days < kReleaseMjd - kMjdDayZero) days += kGpsEraDays;
    if (days < kReleaseMjd - kMjdDayZero) return -1;
    return days + kMjdDayZero;
}

// The text between "$" and "*" when the checksum after it is right and
// nothing but a line end follows; null otherwise.
const char* Intact(const char* line) {
    if (*line != '$') return nullptr;
    uint8_t sum = 0;
    const char* p = line + 1;
    for (; *p != '*'; p++) {
        // The length first, then the characters.
        if (p - line > kNmeaMax - 4 || *p < ' ' || *p > '~') return nullptr;
        sum ^= static_cast<uint8_t>(*p);
    }
    if (!HexIs(p[1], sum >> 4) || !HexIs(p[2], sum & 15)) return nullptr;
    p += 3;
    if (*p == '\r') p++;
    if (*p == '\n') p++;
    return *p == '\0' ? line + 1 : nullptr;
}

// Inlined: with the type a constant at each of its three calls, the
// copies are smaller than the calls.
HL_INLINED bool Type(const char* body, const char* type) {
    for (int16_t i = 0; i < 3; i++) {
        if (body[2 + i] != type[i]) return false;
    }
    return body[5] == ',';
}

}  // namespace

int16_t ParseNmeaSentence(const char* line, UtcInstant* utc) {
    const char* body = Intact(line);
    // "$P..." is a maker's own sentence, whatever letters follow.
    if (body == nullptr || body[0] == 'P') return kNmeaNone;
    int16_t slot[kTemplateSlots];
    int16_t kind = kNmeaInstant;
    int32_t mjd = -1;
    if (Type(body, "GGA")) {
        // The whole field: "1 " or "4A08" states no quality the manual takes.
        const char* quality = Field(body, 6);
        if (quality[0] < '1' || quality[0] > '9' || !FieldEnds(quality + 1)) return kNmeaNoFix;
        kind = kNmeaFix;
    } else {
        if (Type(body, "RMC")) {
            const char* status = Field(body, 2);
            if (status[0] != 'A' || !FieldEnds(status + 1)) return kNmeaNoFix;
            if (!Match(body, 9, 1, "001122", slot)) return kNmeaNone;
            slot[2] = static_cast<int16_t>(slot[2] + 2000 + (slot[2] < kFirstYear % 100) * 100);
        } else if (Type(body, "ZDA") && Match(body, 2, 3, "00,11,2222", slot)) {
            kind = kNmeaClock;
        } else {
            return kNmeaNone;
        }
        mjd = DateMjd(slot[2], slot[1], slot[0]);
        if (mjd < 0) return kNmeaNone;
    }
    // hhmmss; a leap second's 60 is refused with any other number out of
    // range.
    if (!Match(body, 1, 1, "001122", slot) || slot[0] > 23 || slot[1] > 59 || slot[2] > 59) {
        return kNmeaNone;
    }
    utc->secondOfDay = SecondOfDay(slot[0], slot[1], slot[2]);
    utc->mjd = mjd;
    return kind;
}
