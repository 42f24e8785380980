#pragma once
// A reference reading of the time service's line, for the targets that
// check the program's: the line's exact shape, then a proleptic Gregorian
// calendar, independent of the program's four-year blocks.
#include <stdint.h>
#include <stdio.h>

#include <string>

namespace fuzz {

struct Civil {
    int64_t year;
    int month, day;
};

// Days since 1970-01-01, by 400-year eras from 1 March (H. Hinnant's
// algorithms).
inline int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

inline Civil CivilFromDays(int64_t z) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2), m, d};
}

constexpr int64_t kMjdOfUnixEpoch = 40587;
inline const int64_t kFirstDay = DaysFromCivil(1980, 1, 1);
inline const int64_t kLastDay = DaysFromCivil(2069, 9, 17);

struct Fields {
    int16_t year, month, day, hour, minute, second;
};

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline int Number(const std::string& s, size_t at, size_t n) {
    int v = 0;
    for (size_t i = 0; i < n; i++) v = v * 10 + (s[at + i] - '0');
    return v;
}

// The instant a line states, in seconds since 1970-01-01; false: the line
// must be refused. It must have the exact shape, an hour, minute and second
// in range, a date from 1964 to 2099 (the program refuses others, which no
// zone offset brings into its calendar) and that date's day of the year.
inline bool ReferenceUtc(const std::string& line, int64_t* utc) {
    static const char kShape[] = "DDDDD DDD DDDDDD UTC\r\n";
    if (line.size() != sizeof kShape - 1) return false;
    for (size_t i = 0; i < line.size(); i++) {
        if (kShape[i] == 'D' ? !IsDigit(line[i]) : line[i] != kShape[i]) return false;
    }
    int64_t days = Number(line, 0, 5) - kMjdOfUnixEpoch;
    int hour = Number(line, 10, 2), minute = Number(line, 12, 2), second = Number(line, 14, 2);
    if (hour > 23 || minute > 59 || second > 59) return false;
    if (days < DaysFromCivil(1964, 1, 1) || days > DaysFromCivil(2099, 12, 31)) return false;
    Civil c = CivilFromDays(days);
    if (days - DaysFromCivil(c.year, 1, 1) + 1 != Number(line, 6, 3)) return false;
    *utc = days * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

// The local time of an instant with the zone offset (in minutes) applied;
// false when it lies outside the program's calendar, 1980-01-01 to
// 2069-09-17.
inline bool ReferenceLocal(int64_t utc, int zone, Fields* f) {
    int64_t local = utc + static_cast<int64_t>(zone) * 60;
    int64_t day = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
    int64_t secondOfDay = local - day * 86400;
    if (day < kFirstDay || day > kLastDay) return false;
    Civil c = CivilFromDays(day);
    f->year = static_cast<int16_t>(c.year);
    f->month = static_cast<int16_t>(c.month);
    f->day = static_cast<int16_t>(c.day);
    f->hour = static_cast<int16_t>(secondOfDay / 3600);
    f->minute = static_cast<int16_t>(secondOfDay / 60 % 60);
    f->second = static_cast<int16_t>(secondOfDay % 60);
    return true;
}

// The local time of a line that must be taken, with the zone offset
// applied; false: the line must be refused.
inline bool ReferenceTimeLine(const std::string& line, int zone, Fields* f) {
    int64_t utc;
    return ReferenceUtc(line, &utc) && ReferenceLocal(utc, zone, f);
}

inline std::string Show(const Fields& f) {
    char text[64];
    snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
             f.minute, f.second);
    return text;
}

}  // namespace fuzz
