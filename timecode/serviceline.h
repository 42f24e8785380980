#pragma once
// The time service's line text and the UTC calendar behind it, shared by the
// simulated service and the TCP server so that both send the same bytes.
// Times are whole UTC seconds since 1970-01-01 00:00:00 (no leap seconds).
#include <stdint.h>

namespace timeservice {

// "MMMMM DDD HHMMSS UTC\r\n": Modified Julian Date, day of the year, time.
constexpr int kLineLength = 22;
constexpr char kMarkerLine[] = "*\r\n";
constexpr int kMarkerLength = 3;

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMjdOfEpoch = 40587;  // 1970-01-01

// The instants whose date fits the five-digit field: MJD 0 (1858-11-17)
// to 99999 (2132-08-31).
constexpr int64_t kFirstUtc = -kMjdOfEpoch * kSecondsPerDay;
constexpr int64_t kLastUtc = (100000 - kMjdOfEpoch) * kSecondsPerDay - 1;

constexpr bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr int DaysInMonth(int64_t y, int m) {
    constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return (m == 2 && IsLeapYear(y)) ? 29 : lengths[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, by 400-year eras
// counted from 1 March so that the leap day ends the year.
constexpr int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Writes a line's pieces one after another: numbers zero-padded to their
// width, texts as they stand.
struct LineWriter {
    char* p;
    void Number(int64_t v, int width) {
        for (int d = width - 1; d >= 0; d--, v /= 10) p[d] = static_cast<char>('0' + v % 10);
        p += width;
    }
    void Text(const char* s) {
        while (*s != '\0') *p++ = *s++;
    }
};

struct UtcFields {
    int64_t year;
    int month;      // 1-12
    int day;        // 1-31
    int hour;       // 0-23
    int minute;     // 0-59
    int second;     // 0-59
    int dayOfYear;  // 1-366
    int64_t mjd;
};

constexpr int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

constexpr UtcFields SplitUtc(int64_t utc) {
    const int64_t days = FloorDiv(utc, kSecondsPerDay);
    const int64_t rest = utc - days * kSecondsPerDay;
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    UtcFields f{};
    f.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    f.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    f.year = yoe + era * 400 + (f.month <= 2);
    f.hour = static_cast<int>(rest / 3600);
    f.minute = static_cast<int>(rest / 60 % 60);
    f.second = static_cast<int>(rest % 60);
    f.dayOfYear = static_cast<int>(days - DaysFromCivil(f.year, 1, 1) + 1);
    f.mjd = days + kMjdOfEpoch;
    return f;
}

constexpr int64_t UtcFromFields(int64_t y, int mo, int d, int h, int mi, int s) {
    return DaysFromCivil(y, mo, d) * kSecondsPerDay + h * 3600 + mi * 60 + s;
}

// Writes the line announcing `utc` and a NUL into out[kLineLength + 1].
// Outside kFirstUtc..kLastUtc the date wraps as a five-digit counter would.
inline void FormatTimeLine(int64_t utc, char* out) {
    const UtcFields f = SplitUtc(utc);
    int64_t mjd = f.mjd % 100000;
    if (mjd < 0) mjd += 100000;
    const int64_t fields[3] = {mjd, f.dayOfYear, f.hour * 10000 + f.minute * 100 + f.second};
    const int widths[3] = {5, 3, 6};
    char* p = out;
    for (int i = 0; i < 3; i++) {
        int64_t v = fields[i];
        for (int d = widths[i] - 1; d >= 0; d--, v /= 10) p[d] = static_cast<char>('0' + v % 10);
        p += widths[i];
        *p++ = ' ';
    }
    const char tail[] = "UTC\r\n";
    for (const char* t = tail; *t != '\0'; t++) *p++ = *t;
    *p = '\0';
}

// Reads "YYYY-MM-DD HH:MM:SS" exactly (a valid UTC date and time with a
// five-digit Modified Julian Date); false for anything else.
inline bool ParseUtcText(const char* text, int64_t* utc) {
    const char form[] = "dddd-dd-dd dd:dd:dd";
    int v[6] = {0, 0, 0, 0, 0, 0};
    int field = 0;
    for (int i = 0; form[i] != '\0'; i++) {
        const char c = text[i];
        if (form[i] == 'd') {
            if (c < '0' || c > '9') return false;
            v[field] = v[field] * 10 + (c - '0');
        } else {
            if (c != form[i]) return false;
            field++;
        }
    }
    if (text[sizeof form - 1] != '\0') return false;
    if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > DaysInMonth(v[0], v[1])) return false;
    if (v[3] > 23 || v[4] > 59 || v[5] > 59) return false;
    const int64_t t = UtcFromFields(v[0], v[1], v[2], v[3], v[4], v[5]);
    if (t < kFirstUtc || t > kLastUtc) return false;
    *utc = t;
    return true;
}

}  // namespace timeservice
