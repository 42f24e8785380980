// Any line of up to 99 bytes, with a zone offset, to the time line parser.
// Input: two bytes of zone offset in minutes (little-endian, signed), then
// the line.
// A line is taken exactly when a reference parse with a proleptic Gregorian
// calendar gives a valid local date from 1980-01-01 to 2069-09-17, the hour,
// minutes and seconds are valid and the day of the year is the date's; then
// the fields must be that date and time.
#include <stdint.h>
#include <string.h>

#include <string>

#include "codes/timeline.h"
#include "config/calendar.h"
#include "config/settings.h"
#include "fuzz/check.h"
#include "fuzz/timeref.h"

using fuzz::Civil;
using fuzz::CivilFromDays;
using fuzz::Fields;
using fuzz::kFirstDay;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The whole calendar is small enough to check once per process.
    for (int32_t n = 0; n <= 32767; n++) {
        int16_t month = -1, day = -1, year = -1;
        DayToDate(static_cast<int16_t>(n), &month, &day, &year);
        Civil c = CivilFromDays(kFirstDay + n);
        FUZZ_CHECK(year == c.year && month == c.month && day == c.day,
                   "DayToDate(%d) gave %d-%02d-%02d, expected %lld-%02d-%02d", n, year, month, day,
                   static_cast<long long>(c.year), c.month, c.day);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return -1;  // not worth keeping in the corpus
    int16_t zone = static_cast<int16_t>(data[0] | data[1] << 8);
    size_t n = size - 2 > 99 ? 99 : size - 2;
    char line[100];
    memcpy(line, data + 2, n);
    line[n] = '\0';
    std::string text(line);  // what the parser sees: up to the first NUL

    const ZoneRule rule = {zone, zone, {}, {}};
    const int16_t kPoison = -0x5A5B;
    Fields got = {kPoison, kPoison, kPoison, kPoison, kPoison, kPoison};
    int r = ParseTimeLine(line, &rule, &got.year, &got.month, &got.day, &got.hour, &got.minute,
                          &got.second);
    FUZZ_CHECK(r == 0 || r == 1, "ParseTimeLine returned %d for %s", r, fuzz::Quoted(text).c_str());
    FUZZ_CHECK(strlen(line) == text.size() && memcmp(line, data + 2, text.size()) == 0,
               "ParseTimeLine changed its line");

    Fields want;
    bool taken = fuzz::ReferenceTimeLine(text, zone, &want);
    if (r == 0) {
        const int16_t* p = &got.year;
        for (int i = 0; i < 6; i++) {
            FUZZ_CHECK(p[i] == kPoison, "refused %s (zone %d) but wrote output %d",
                       fuzz::Quoted(text).c_str(), zone, i);
        }
        FUZZ_CHECK(!taken, "refused %s with zone %d, expected %s", fuzz::Quoted(text).c_str(), zone,
                   fuzz::Show(want).c_str());
        return 0;
    }
    FUZZ_CHECK(taken, "took %s with zone %d as %s, expected a refusal", fuzz::Quoted(text).c_str(),
               zone, fuzz::Show(got).c_str());
    FUZZ_CHECK(got.year >= 1980 && got.year <= 2069 && got.month >= 1 && got.month <= 12 &&
                   got.day >= 1 && got.hour >= 0 && got.hour <= 23 && got.minute >= 0 &&
                   got.minute <= 59 && got.second >= 0 && got.second <= 59,
               "%s with zone %d gave the invalid %s", fuzz::Quoted(text).c_str(), zone,
               fuzz::Show(got).c_str());
    FUZZ_CHECK(memcmp(&got, &want, sizeof got) == 0, "%s with zone %d gave %s, expected %s",
               fuzz::Quoted(text).c_str(), zone, fuzz::Show(got).c_str(), fuzz::Show(want).c_str());
    return 0;
}
