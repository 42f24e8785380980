// NMEA 0183 sentences.
#include "timeset/nmea.h"

#include "config/calendar.h"
#include "config/release.h"

namespace {

constexpr int32_t kMjdDayZero = 44239;  // 1 January 1980
constexpr int32_t kGpsEraDays = 7168;   // 1024 weeks
// Two-digit years from here on, a hundred of them.
constexpr int16_t kFirstYear = kReleaseYear - 20;

const char kHex[] = "0123456789abcdef";

// The n digits at p as a number, or -1 when they are not all digits.
int16_t Digits(const char* p, int16_t n) {
    int16_t v = 0;
    while (n-- > 0) {
        if (*p < '0' || *p > '9') return -1;
        v = static_cast<int16_t>(v * 10 + (*p++ - '0'));
    }
    return v;
}

// The field after the n-th comma, or null.
const char* Field(const char* p, int16_t n) {
    for (; *p != '*'; p++) {
        if (*p == ',' && --n == 0) return p + 1;
    }
    return nullptr;
}

bool FieldEnds(const char* p) { return *p == ',' || *p == '*'; }

// hhmmss with an optional fraction of zeros; -1 for anything else, a leap
// second's 60 included.
int32_t SecondOfDay(const char* p) {
    // Each read only once the one before has found digits, so none goes
    // past the sentence's end.
    int16_t h, m, s;
    if ((h = Digits(p, 2)) < 0 || (m = Digits(p + 2, 2)) < 0 || (s = Digits(p + 4, 2)) < 0 ||
        h > 23 || m > 59 || s > 59) {
        return -1;
    }
    p += 6;
    if (*p == '.') {
        while (*++p == '0') {
        }
    }
    if (!FieldEnds(p)) return -1;
    return (h * 60L + m) * 60 + s;
}

// The MJD of a date from 1980 to 2099, where every fourth year is a leap
// year; -1 outside them or for a day the month does not have.
int32_t DateMjd(int16_t year, int16_t month, int16_t day) {
    uint16_t y = static_cast<uint16_t>(year - 1980);
    if (y > 119 || month < 1 || month > 12 || day < 1) return -1;
    bool leap = y % 4 == 0;
    if (day > kMonthLengths[month - 1] + (month == 2 && leap)) return -1;
    uint16_t days = static_cast<uint16_t>(y * 365 + (y + 3) / 4 + day - 1 + (month > 2 && leap));
    for (int16_t m = 1; m < month; m++) days += kMonthLengths[m - 1];
    // A receiver that lost count of GPS weeks is whole eras behind.
    while (days < kReleaseMjd - kMjdDayZero) days += kGpsEraDays;
    return days + kMjdDayZero;
}

// The text between "$" and "*" when the checksum after it is right and
// nothing but a line end follows; null otherwise.
const char* Intact(const char* line) {
    if (*line != '$') return nullptr;
    uint8_t sum = 0;
    const char* p = line + 1;
    for (; *p != '*'; p++) {
        if (*p < ' ' || *p > '~' || p - line > kNmeaMax - 4) return nullptr;
        sum ^= static_cast<uint8_t>(*p);
    }
    // Either case: a digit has the case bit set already.
    if ((p[1] | 0x20) != kHex[sum >> 4] || (p[2] | 0x20) != kHex[sum & 15]) return nullptr;
    p += 3;
    if (*p == '\r') p++;
    if (*p == '\n') p++;
    return *p == '\0' ? line + 1 : nullptr;
}

bool Type(const char* body, const char* type) {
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
    int32_t mjd = -1;
    if (Type(body, "RMC")) {
        const char* status = Field(body, 2);
        if (status == nullptr || status[0] != 'A' || !FieldEnds(status + 1)) return kNmeaNoFix;
        const char* d = Field(body, 9);
        int16_t dd, mm, yy;
        if (d != nullptr && (dd = Digits(d, 2)) >= 0 && (mm = Digits(d + 2, 2)) >= 0 &&
            (yy = Digits(d + 4, 2)) >= 0 && FieldEnds(d + 6)) {
            mjd = DateMjd(static_cast<int16_t>(yy + (yy < kFirstYear % 100 ? 2100 : 2000)), mm, dd);
        }
    } else if (Type(body, "GGA")) {
        const char* quality = Field(body, 6);
        return quality == nullptr || *quality < '1' || *quality > '9' ? kNmeaNoFix : kNmeaFix;
    } else if (Type(body, "ZDA")) {
        const char* d = Field(body, 2);
        int16_t dd, mm, yyyy;
        if (d != nullptr && (dd = Digits(d, 2)) >= 0 && d[2] == ',' &&
            (mm = Digits(d + 3, 2)) >= 0 && d[5] == ',' && (yyyy = Digits(d + 6, 4)) >= 0 &&
            FieldEnds(d + 10)) {
            mjd = DateMjd(yyyy, mm, dd);
        }
    } else {
        return kNmeaNone;
    }
    int32_t second = SecondOfDay(body + 6);
    if (second < 0 || mjd < 0) return kNmeaNone;
    utc->secondOfDay = second;
    utc->mjd = mjd;
    return kNmeaInstant;
}
