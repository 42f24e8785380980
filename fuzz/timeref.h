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

// The local time of a line that must be taken, with the zone offset (in
// minutes) applied; false: the line must be refused. The program takes only dates
// its calendar holds, 1980-01-01 to 2069-09-17, and valid minutes and
// seconds.
inline bool ReferenceTimeLine(const std::string& line, int zone, Fields* f) {
    static const char kShape[] = "DDDDD DDD DDDDDD UTC\r\n";
    if (line.size() != sizeof kShape - 1) return false;
    for (size_t i = 0; i < line.size(); i++) {
        if (kShape[i] == 'D' ? !IsDigit(line[i]) : line[i] != kShape[i]) return false;
    }
    int64_t mjd = Number(line, 0, 5);
    int hour = Number(line, 10, 2), minute = Number(line, 12, 2), second = Number(line, 14, 2);
    if (minute > 59 || second > 59) return false;
    int64_t minutes = ((mjd - kMjdOfUnixEpoch) * 24 + hour) * 60 + minute + zone;
    int64_t day = minutes >= 0 ? minutes / 1440 : -((-minutes + 1439) / 1440);
    if (day < kFirstDay || day > kLastDay) return false;
    Civil c = CivilFromDays(day);
    f->year = static_cast<int16_t>(c.year);
    f->month = static_cast<int16_t>(c.month);
    f->day = static_cast<int16_t>(c.day);
    f->hour = static_cast<int16_t>((minutes - day * 1440) / 60);
    f->minute = static_cast<int16_t>((minutes - day * 1440) % 60);
    f->second = static_cast<int16_t>(second);
    return true;
}

inline std::string Show(const Fields& f) {
    char text[64];
    snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
             f.second);
    return text;
}

}  // namespace fuzz
