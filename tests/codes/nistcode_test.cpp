/*
 * Feeds text lines to ParseNistLine and checks the kind it returns and the instant it fills in. A
 * table covers both line forms, ACTS and daytime, and requires that a refused line leave the
 * caller's UtcInstant as it was. A second test closes the loop: timeservice formats a line, the
 * test adds the closing marker, and the parser must give back the same day and second.
 */
#include "codes/nistcode.h"

#include <gtest/gtest.h>

#include <string>

#include "timecode/nistline.h"

namespace {

// 2026-12-24 is MJD 61398.
const char kActs[] = "61398 26-12-24 08:12:04 00 0 +.3 045.0 UTC(NIST) *";
// A daytime line has one health digit at offset 29 where ACTS has the three characters of DUT1, so
// what follows stands two columns further left. Offsets past 29 counted on one line don't fit the
// other.
const char kDaytime[] = "61398 26-12-24 08:12:04 00 0 0 725.0 UTC(NIST) *";

struct LineCase {
    std::string line;
    // The expected return value; kNistNone also asks that the output stay unwritten.
    int16_t kind;
    const char* why;
};

TEST(NistLine, AcceptsOnlyTheExactShapeWithFieldsInRange) {
    const std::string a = kActs;
    const std::string d = kDaytime;
    // Overwrites as many characters as `part` has. As long as `part` fits inside the line, its
    // length and the offsets of the other fields stay the same, so a refusal comes from the
    // changed field alone.
    auto with = [](std::string s, size_t at, const std::string& part) {
        return s.replace(at, part.size(), part);
    };
    // The MJD and the calendar date state the same day twice and must agree: 61399 beside 26-12-24
    // is refused. msADV fills five columns, right-aligned and padded with blanks or zeros, so "
    // 5.0" and "005.0" pass while "50.0" in four columns fails. The accepted days run from 44239
    // to 77006, which is 32767 days later.
    const LineCase cases[] = {
        {a, kNistActs, "ACTS"},
        {with(a, 49, "#"), kNistActs, "calibrated OTM"},
        {with(a, 29, "-.8"), kNistActs, "negative DUT1"},
        {with(a, 27, "2"), kNistActs, "leap second to be deleted"},
        {with(a, 24, "99"), kNistActs, "TT is any two digits"},
        {d, kNistDaytime, "daytime"},
        {"61398 26-12-24 08:12:04 50 1 0  50.0 UTC(NIST) *", kNistDaytime, "two-digit msADV"},
        {"61398 26-12-24 08:12:04 00 0 0   5.0 UTC(NIST) *", kNistDaytime, "one-digit msADV"},
        {"61398 26-12-24 08:12:04 00 0 0 50.0 UTC(NIST) *", kNistNone, "msADV not in its width"},
        {"61398 26-12-24 08:12:04 00 0 0 000.0 UTC(NIST) *", kNistDaytime, "no advance"},
        {"61398 26-12-24 08:12:04 00 0 0   0.0 UTC(NIST) *", kNistDaytime, "no advance, blanks"},
        {"61398 26-12-24 08:12:04 00 0 0 999.9 UTC(NIST) *", kNistDaytime, "largest msADV"},
        {"61398 26-12-24 08:12:04 00 0 +.0 999.9 UTC(NIST) *", kNistActs, "largest, ACTS"},
        {"61398 26-12-24 08:12:04 00 0 +.0   0.0 UTC(NIST) *", kNistActs, "none, ACTS"},
        {"61398 26-12-24 08:12:04 00 0 +.0 005.0 UTC(NIST) *", kNistActs, "leading zeros"},
        {"44239 80-01-01 00:00:00 00 0 +.0 045.0 UTC(NIST) *", kNistActs, "first day"},
        {"77006 69-09-17 23:59:59 00 0 +.0 045.0 UTC(NIST) *", kNistActs, "last day"},
        {"51603 00-02-29 12:00:00 00 0 +.0 045.0 UTC(NIST) *", kNistActs, "leap day 2000"},

        {with(a, 0, "61399"), kNistNone, "MJD a day after the date"},
        {with(a, 6, "25"), kNistNone, "year disagrees with the MJD"},
        {with(a, 9, "13"), kNistNone, "month 13"},
        {with(a, 12, "32"), kNistNone, "day 32"},
        {with(a, 15, "24"), kNistNone, "hour 24"},
        {with(a, 18, "60"), kNistNone, "minute 60"},
        {with(a, 21, "60"), kNistNone, "second 60"},
        {with(a, 27, "3"), kNistNone, "leap warning 3"},
        {with(d, 29, "1"), kNistNone, "unhealthy daytime server"},
        {with(d, 29, "5"), kNistNone, "health 5"},
        {with(a, 29, "+,3"), kNistNone, "DUT1 without its point"},
        {with(a, 29, "*.3"), kNistNone, "DUT1 sign"},
        {with(a, 49, "x"), kNistNone, "no OTM"},
        {a + "\r\n", kNistNone, "text after the OTM"},
        {a.substr(0, 49), kNistNone, "line without its OTM"},
        {"61398 26-12-24 08:12:04 00 0 0 7250.0 UTC(NIST) *", kNistNone, "msADV of four digits"},
        {"61398 26-12-24 08:12:04 00 0 0    .0 UTC(NIST) *", kNistNone, "msADV without digits"},
        {"73571 60-04-22 17:07:30 29 1 -.0 0 0.0 UTC(NIST) #", kNistNone, "two numbers, ACTS"},
        {"61398 26-12-24 08:12:04 00 0 0 0 0.0 UTC(NIST) *", kNistNone, "two numbers"},
        {"61398 26-12-24 08:12:04 00 0 0 1 5.0 UTC(NIST) *", kNistNone, "blank inside"},
        {"61398 26-12-24 08:12:04 00 0 0 12 .0 UTC(NIST) *", kNistNone, "blank before the point"},
        {"61398 26-12-24 08:12:04 00 0 0 45.0  UTC(NIST) *", kNistNone, "left-aligned"},
        {"61398 26-12-24 08:12:04 00 0 +.0 45.00 UTC(NIST) *", kNistNone, "two decimals"},
        {"44238 79-12-31 23:59:59 00 0 +.0 045.0 UTC(NIST) *", kNistNone, "before 1980"},
        {"77007 69-09-18 00:00:00 00 0 +.0 045.0 UTC(NIST) *", kNistNone, "after the calendar"},
        {with(a, 5, "\t"), kNistNone, "tab for the blank"},
        {with(a, 1, "\xb1"), kNistNone, "byte above 7Fh for a digit"},
        {with(a, 43, "UTC(NBS) "), kNistNone, "another label"},
        {"50000 283 154500 UTC", kNistNone, "classic line"},
        {"", kNistNone, "empty"},
    };
    for (const LineCase& c : cases) {
        // Neither -1 is a possible day or second, so a write made before a refusal shows up below.
        UtcInstant utc = {-1, -1};
        EXPECT_EQ(ParseNistLine(c.line.c_str(), &utc), c.kind) << c.why << ": " << c.line;
        if (c.kind == kNistNone) {
            EXPECT_EQ(utc.mjd, -1) << c.why;
            EXPECT_EQ(utc.secondOfDay, -1) << c.why;
        }
    }
    // For accepted lines the table compares only the kind; here the decoded values are checked
    // too. The second of the day is 29524, as printed on the line, without the 45.0 of msADV
    // added.
    UtcInstant utc;
    ASSERT_EQ(ParseNistLine(kActs, &utc), kNistActs);
    EXPECT_EQ(utc.mjd, 61398);
    EXPECT_EQ(utc.secondOfDay, 8 * 3600 + 12 * 60 + 4);
}

// What the services write is what the program reads.
TEST(NistLine, ReadsWhatTheServiceWrites) {
    // MJD 61405 is 61398 plus seven days. At the year's last second, one second too many would
    // already give day 61406, second 0.
    const int64_t utc = timeservice::UtcFromFields(2026, 12, 31, 23, 59, 59);
    for (int advance : {0, 5, 451, 9999})
        for (bool daytime : {false, true}) {
            // Room for the longer form, ACTS, plus the marker and the terminating NUL.
            char text[timeservice::kNistLineLength + 2];
            const int n = timeservice::FormatNistLine(utc, advance, daytime, text);
            EXPECT_EQ(n, daytime ? timeservice::kDaytimeLineLength : timeservice::kNistLineLength);
            // The formatted text stops just before the marker, and the parser refuses a line that
            // lacks it.
            text[n] = '#';
            text[n + 1] = '\0';
            UtcInstant got;
            // ASSERT rather than EXPECT: `got` starts uninitialised and may be read only after an
            // accepted line.
            ASSERT_EQ(ParseNistLine(text, &got), daytime ? kNistDaytime : kNistActs) << text;
            EXPECT_EQ(got.mjd, 61405);
            EXPECT_EQ(got.secondOfDay, 86399);
        }
}

}  // namespace
