/*
 * Checks which NMEA sentences ParseNmeaSentence turns into a time, and what it leaves alone when
 * it gives none. Most inputs are bodies wrapped by Sentence, which adds a correct checksum, so
 * that a refusal is due to the content; the framing test damages finished sentences instead. Each
 * result is a kind plus a UtcInstant preset to a sentinel. Further tests cover the century of
 * two-digit years, the 1024-week rollover, and the sentences timeservice itself writes.
 */
#include "codes/nmea.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "timecode/nmeasentence.h"

namespace {

// "$" body "*hh" CR LF with the checksum the body has.
std::string Sentence(const std::string& body, const char* end = "\r\n") {
    // The checksum is the XOR of the bytes between '$' and '*', neither included. For kZda it
    // comes to 61h, the value written out by hand in one of the framing cases.
    unsigned sum = 0;
    // Without the cast a byte such as E9h could be sign-extended where char is signed, and the sum
    // would then print as eight hex digits instead of two.
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char hex[4];
    snprintf(hex, sizeof hex, "%02X", sum);
    return "$" + body + "*" + hex + end;
}

// 2027-03-14 is MJD 61478.
constexpr int32_t kMjd = 61478;
// 36930 seconds after midnight.
constexpr int32_t k101530 = (10 * 60 + 15) * 60 + 30;
// The status 'A' is at offset 16 of this body, where the fix test replaces it.
const std::string kRmc = "GPRMC,101530.00,A,4807.038,N,01131.000,E,000.0,000.0,140327,,,A";
// The fix quality '1' is at offset 39 of this body; counting must be redone if a field before it
// changes.
const std::string kGga = "GPGGA,101530.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
const std::string kZda = "GPZDA,101530.00,14,03,2027,00,00";

struct Case {
    std::string line;
    // Kinds from kNmeaFix upwards carry a time, those below it none; the checks in the loops rest
    // on this order.
    int16_t kind;
    int32_t mjd;  // for kNmeaInstant
    int32_t second;
    const char* why;
};

// Replaces characters without changing the length, as long as `part` fits. Used on a body before
// Sentence, it leaves the checksum right for the new text; used on a finished sentence, it leaves
// the old checksum in place.
std::string With(std::string s, size_t at, const std::string& part) {
    return s.replace(at, part.size(), part);
}

// The two letters of the talker may vary, but the type must be one of three. A GGA gives a second
// without a day, an RMC or ZDA both.
TEST(NmeaSentence, TakesIntactRmcGgaAndZdaOfAnyTalkerAndNothingElse) {
    // Only whole seconds count: ".00" and ".000" pass, ".20" and ".50" don't. The fix is judged
    // before the rest, so an RMC that ends after its time is kNmeaNoFix, while one with status A
    // and a short or missing date is kNmeaNone. Day numbers can be followed from 2027-12-31, MJD
    // 61770: 31 days of January and 29 of February lead to 61830 for 2028-02-29.
    const Case cases[] = {
        {Sentence(kRmc), kNmeaInstant, kMjd, k101530, "RMC"},
        {Sentence(kGga), kNmeaFix, -1, k101530, "GGA: a fix, no date"},
        {Sentence(kZda), kNmeaClock, kMjd, k101530, "ZDA"},
        {Sentence(With(kRmc, 0, "GN")), kNmeaInstant, kMjd, k101530, "GN"},
        {Sentence(With(kRmc, 0, "GL")), kNmeaInstant, kMjd, k101530, "GL"},
        {Sentence(With(kGga, 0, "GA")), kNmeaFix, -1, k101530, "GA"},
        {Sentence("GPGGA,101530.20,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), kNmeaNone, 0,
         0, "GGA of a 5 Hz receiver's .20"},
        {Sentence("GPRMC,101530.80,A,4807.038,N,01131.000,E,000.0,000.0,140327,,,A"), kNmeaNone, 0,
         0, "RMC of a 5 Hz receiver's .80"},
        {Sentence("GPGGA,,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), kNmeaNone, 0, 0,
         "GGA with a fix and no time"},
        {Sentence(With(kZda, 0, "BD")), kNmeaClock, kMjd, k101530, "BD"},
        {Sentence(kRmc, ""), kNmeaInstant, kMjd, k101530, "no line end"},
        {Sentence(kRmc, "\n"), kNmeaInstant, kMjd, k101530, "LF alone"},
        {Sentence("GPRMC,101530,A,4807.038,N,01131.000,E,000.0,000.0,140327,,"), kNmeaInstant, kMjd,
         k101530, "no fraction, NMEA 2.0"},
        {Sentence("GPZDA,101530.000,14,03,2027,,"), kNmeaClock, kMjd, k101530, "three zeros"},
        {Sentence("GPZDA,101530.50,14,03,2027,,"), kNmeaNone, 0, 0, "half a second"},
        {Sentence("GPZDA,235959,31,12,2027,,"), kNmeaClock, 61770, 86399, "year's last second"},
        {Sentence("GPZDA,000000,29,02,2028,,"), kNmeaClock, 61830, 0, "leap day"},
        {Sentence("GPZDA,000000,29,02,2027,,"), kNmeaNone, 0, 0, "no leap day in 2027"},
        {Sentence("GPZDA,000000,31,04,2027,,"), kNmeaNone, 0, 0, "April has 30 days"},
        {Sentence("GPZDA,000000,00,04,2027,,"), kNmeaNone, 0, 0, "day 0"},
        {Sentence("GPZDA,000000,01,13,2027,,"), kNmeaNone, 0, 0, "month 13"},
        {Sentence("GPZDA,235960,31,12,2027,,"), kNmeaNone, 0, 0, "leap second"},
        {Sentence("GPZDA,240000,31,12,2027,,"), kNmeaNone, 0, 0, "hour 24"},
        {Sentence("GPZDA,236000,31,12,2027,,"), kNmeaNone, 0, 0, "minute 60"},
        {Sentence("GPZDA,,,,,,"), kNmeaNone, 0, 0, "ZDA before the receiver knows the time"},
        {Sentence("GPZDA,101530,14,03,27,,"), kNmeaNone, 0, 0, "two-digit ZDA year"},
        {Sentence("GPZDA,101530,1,03,2027,,"), kNmeaNone, 0, 0, "one-digit day"},
        {Sentence("GPZDA,1015,14,03,2027,,"), kNmeaNone, 0, 0, "short time"},
        {Sentence("GPZDA,10153a,14,03,2027,,"), kNmeaNone, 0, 0, "letter in the time"},
        {Sentence("GPZDA"), kNmeaNone, 0, 0, "no fields"},
        {Sentence("GPRMC"), kNmeaNone, 0, 0, "RMC without fields"},
        {Sentence("GPRMC,101530"), kNmeaNoFix, 0, 0, "RMC without a status"},
        {Sentence("GPGGA,101530"), kNmeaNoFix, 0, 0, "GGA without a quality"},
        {Sentence("GPRMC,101530,A,,,,,,,1403"), kNmeaNone, 0, 0, "short date"},
        {Sentence("GPRMC,101530,A,,,,,,"), kNmeaNone, 0, 0, "RMC cut before its date"},
        {Sentence("GP"), kNmeaNone, 0, 0, "talker only"},
        {Sentence(""), kNmeaNone, 0, 0, "empty"},
        {Sentence(With(kRmc, 0, "PG")), kNmeaNone, 0, 0, "maker's own sentence"},
        {Sentence("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00"), kNmeaNone, 0,
         0, "satellites in view"},
        {Sentence("GPZDX,101530,14,03,2027,,"), kNmeaNone, 0, 0, "no such sentence"},
    };
    for (const Case& c : cases) {
        // The sentinel is -7 and not -1, because -1 is what the parser itself stores as the day of
        // a GGA.
        UtcInstant utc = {-7, -7};
        EXPECT_EQ(ParseNmeaSentence(c.line.c_str(), &utc), c.kind) << c.why << ": " << c.line;
        // For kNmeaNone and kNmeaNoFix alike, both members must keep their sentinel.
        if (c.kind >= kNmeaFix) {
            EXPECT_EQ(utc.secondOfDay, c.second) << c.why;
            EXPECT_EQ(utc.mjd, c.mjd) << c.why;
        } else {
            EXPECT_EQ(utc.mjd, -7) << c.why;
            EXPECT_EQ(utc.secondOfDay, -7) << c.why;
        }
    }
}

// kNmeaNoFix is kept apart from kNmeaNone: the sentence arrived intact and is of a known type, but
// its time is not to be used.
TEST(NmeaSentence, WithoutAFixNoTimeIsGiven) {
    // An RMC has a fix only if its status is exactly "A", so "AV" fails. Single digits such as 2,
    // 6 and 9 pass as GGA quality, whereas "10" and "4A08" are refused though they begin with a
    // good digit: a parser looking at the first character alone would take them.
    const Case cases[] = {
        {Sentence(With(kRmc, 16, "V")), kNmeaNoFix, 0, 0, "status V"},
        {Sentence("GPRMC,101530.00,,,,,,,,140327,,,N"), kNmeaNoFix, 0, 0, "empty status"},
        {Sentence("GPRMC,101530.00,AV,,,,,,,140327,,,N"), kNmeaNoFix, 0, 0, "status AV"},
        {Sentence(With(kGga, 39, "0")), kNmeaNoFix, 0, 0, "quality 0"},
        {Sentence("GPGGA,101530.00,,,,,,00,99.9,,,,,,"), kNmeaNoFix, 0, 0, "empty quality"},
        {Sentence(With(kGga, 39, "2")), kNmeaFix, -1, k101530, "differential fix"},
        {Sentence(With(kGga, 39, "6")), kNmeaFix, -1, k101530, "dead reckoning is a fix"},
        {Sentence(With(kGga, 39, "9")), kNmeaFix, -1, k101530, "quality 9"},
        // The quality is the whole field, one digit 1-9.
        {Sentence("GPGGA,101530.00,4807.038,N,01131.000,E,1 ,08,0.9,545.4,M,46.9,M,,"), kNmeaNoFix,
         0, 0, "quality 1 and a blank"},
        {Sentence("GPGGA,101530.00,4807.038,N,01131.000,E,4A08,08,0.9,545.4,M,46.9,M,,"),
         kNmeaNoFix, 0, 0, "quality 4A08"},
        {Sentence("GPGGA,101530.00,4807.038,N,01131.000,E,10,08,0.9,545.4,M,46.9,M,,"), kNmeaNoFix,
         0, 0, "quality 10"},
        {Sentence(With(kGga, 39, "A")), kNmeaNoFix, 0, 0, "quality A"},
        {Sentence("GPGGA,101530.00,4807.038,N,01131.000,E,1"), kNmeaFix, -1, k101530,
         "quality 1, the last field"},
        // ZDA says nothing of a fix: the receiver's clock, before one too.
        {Sentence(kZda), kNmeaClock, kMjd, k101530, "ZDA"},
    };
    for (const Case& c : cases) {
        UtcInstant utc = {-7, -7};
        EXPECT_EQ(ParseNmeaSentence(c.line.c_str(), &utc), c.kind) << c.why << ": " << c.line;
        // One expression covers both outcomes: the table's value for a sentence that gives a time,
        // the sentinel for the rest.
        EXPECT_EQ(utc.secondOfDay, c.kind >= kNmeaFix ? c.second : -7) << c.why;
        EXPECT_EQ(utc.mjd, c.kind >= kNmeaFix ? c.mjd : -7) << c.why;
    }
}

// Framing is tested here: the leading '$', the two hex digits after '*', the line end, the
// permitted characters and the length.
TEST(NmeaSentence, RefusesAnythingButAnIntactSentence) {
    const std::string good = Sentence(kRmc);
    const std::string lower = [&] {
        std::string s = good;
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return "$" + kRmc + "*" + s.substr(s.size() - 4);
    }();
    std::string badSum = good;
    // The index is that of the second checksum digit, before CR and LF. Choosing '1' for a '0' and
    // '0' for anything else makes sure the digit really changes.
    badSum[good.size() - 3] = badSum[good.size() - 3] == '0' ? '1' : '0';
    // Cut to kNmeaMax - 4 characters, the body makes a sentence of exactly kNmeaMax with '$', '*'
    // and two digits; CR LF is not counted. One character more must be refused. The cuts fall in
    // the run of zeros, so the date and time stay whole.
    const std::string longBody = "GPZDA,101530.00,14,03,2027,00,00," + std::string(60, '0');
    // Accepted neighbours stand beside the refused lines to mark each limit. The control
    // characters 16h and 11h are the digits '6' and '1' with bit 20h cleared: a hex reader that
    // sets this bit to fold case would mistake them for the true checksum. A control or high byte
    // in the longitude is refused even though the checksum matches and the time doesn't need that
    // field.
    struct Refusal {
        std::string line;
        int16_t kind;
        const char* why;
    } cases[] = {
        {lower, kNmeaInstant, "checksum in lower case"},
        {badSum, kNmeaNone, "bad checksum"},
        {With(good, 20, "9"), kNmeaNone, "a corrupted digit"},
        {"$" + kRmc + "\r\n", kNmeaNone, "no '*'"},
        {"$" + kRmc + "*6\r\n", kNmeaNone, "one checksum digit"},
        {"$" + kRmc + "*\r\n", kNmeaNone, "no checksum digits"},
        {"$" + kRmc + "*G0\r\n", kNmeaNone, "checksum not hex"},
        {"$" + kZda + "*61\r\n", kNmeaClock, "ZDA's checksum, in digits"},
        {"$" + kZda + "*\x16\x11\r\n", kNmeaNone, "control characters for those digits"},
        {good.substr(1), kNmeaNone, "no '$'"},
        {" " + good, kNmeaNone, "leading blank"},
        {good + "x", kNmeaNone, "text after the line end"},
        {With(good, good.size() - 2, "  "), kNmeaNone, "blanks for CR LF"},
        {Sentence(With(kRmc, 30, "\x01")), kNmeaNone, "control character"},
        {Sentence(With(kRmc, 30, "\xe9")), kNmeaNone, "byte above 7Eh"},
        {Sentence(longBody.substr(0, kNmeaMax - 4)), kNmeaClock, "longest sentence"},
        {Sentence(longBody.substr(0, kNmeaMax - 3)), kNmeaNone, "one character too long"},
        {Sentence(longBody + longBody), kNmeaNone, "overlong"},
        {"", kNmeaNone, "nothing"},
        {"$", kNmeaNone, "dollar only"},
        {Sentence("", ""), kNmeaNone, "empty body"},
        {Sentence("G", ""), kNmeaNone, "one letter"},
        {Sentence("GPR", ""), kNmeaNone, "cut in the type"},
        {Sentence("GPRMC", ""), kNmeaNone, "type only"},
        {Sentence("GPRMC,", ""), kNmeaNoFix, "one empty field"},
        {Sentence("GPZDA,12", ""), kNmeaNone, "cut in the time"},
        {"\xff\xfe$GPZDA*00", kNmeaNone, "line noise"},
    };
    for (const Refusal& c : cases) {
        UtcInstant utc = {-7, -7};
        EXPECT_EQ(ParseNmeaSentence(c.line.c_str(), &utc), c.kind) << c.why << ": " << c.line;
    }
}

// Two-digit years from 2006 to 2105; a date up to one 1024-week era before
// the release date is an era behind, and one earlier no receiver's with
// that fault: refused.
TEST(NmeaSentence, PlacesTheCenturyAndUndoesTheWeekRollover) {
    struct Date {
        // Day, month and two-digit year, in the order RMC sends them.
        const char* ddmmyy;
        // The expected day, or -1 for a refusal. One era is 1024 * 7 = 7168 days. 2007-05-11 is
        // 54231, and 54231 + 7168 = 61399, just the release date, so it is taken; the day before
        // would reach only 61398 and is refused. 2007-05-20 becomes 61408, which is 2027-01-03.
        int32_t mjd;
        const char* why;
    } cases[] = {
        {"140327", 61478, "2027"},
        {"251226", 61399, "the release date"},
        {"241226", 61398 + 7168, "the day before: one era on"},
        {"200507", 54240 + 7168, "2007-05-20, an old receiver's date for 2027-01-03"},
        {"210899", 87936, "1999 is 2099 (which the clocks refuse)"},
        {"110507", 54231 + 7168, "2007-05-11, the first day one era takes"},
        {"100507", -1, "2007-05-10 would need two eras"},
        {"010106", -1, "2006-01-01, a firmware's date, would need two"},
        {"311205", -1, "05 is 2105"},
        {"010169", 76747, "2069"},
        {"300226", -1, "no 30 February"},
    };
    for (const Date& c : cases) {
        UtcInstant utc = {-7, -7};
        // Six empty fields stand between the status and the date: position, hemispheres, speed and
        // course don't matter here.
        std::string line = Sentence(std::string("GPRMC,000000,A,,,,,,,") + c.ddmmyy + ",,,A");
        int16_t kind = ParseNmeaSentence(line.c_str(), &utc);
        if (c.mjd < 0) {
            EXPECT_EQ(kind, kNmeaNone) << c.why;
        } else {
            EXPECT_EQ(kind, kNmeaInstant) << c.why;
            EXPECT_EQ(utc.mjd, c.mjd) << c.why;
        }
    }
    // ZDA's full year: the dates of a receiver's clock before its first fix,
    // which the rule would have carried to 2038 and 2045, and the years it
    // cannot be.
    struct Zda {
        // The year has four digits, so no century is chosen: 1999 stays 1999 and is refused, where
        // the "99" of an RMC above means 2099.
        const char* date;
        // -1 marks a refusal. 2006-01-01 is 53736, and one era more gives 60904, still before
        // 61399.
        int32_t mjd;
    } zdas[] = {{"11,05,2007", 54231 + 7168},
                {"06,01,1980", -1},
                {"01,01,2006", -1},
                {"21,08,1999", -1},
                {"31,12,1979", -1}};
    for (const Zda& z : zdas) {
        UtcInstant utc = {-7, -7};
        std::string zda = Sentence(std::string("GPZDA,120000,") + z.date + ",,");
        EXPECT_EQ(ParseNmeaSentence(zda.c_str(), &utc), z.mjd < 0 ? kNmeaNone : kNmeaClock) << zda;
        EXPECT_EQ(utc.mjd, z.mjd < 0 ? -7 : z.mjd) << zda;
    }
}

// What the simulated receiver and the TCP server send reads back.
TEST(NmeaSentence, ReadsWhatTheServiceWrites) {
    const int64_t t = timeservice::UtcFromFields(2027, 3, 14, 10, 15, 30);
    char out[timeservice::kNmeaBufferSize];
    for (const char* type : {"RMC", "GGA", "ZDA"}) {
        for (bool fix : {true, false}) {
            int n = timeservice::FormatNmeaSentence("GN", type, t, fix, false, out);
            // kNmeaMax leaves out the line end, hence two more for CR LF.
            EXPECT_LE(n, kNmeaMax + 2);
            UtcInstant utc = {};
            int16_t kind = ParseNmeaSentence(out, &utc);
            // The first letter tells the three types apart: G for GGA, Z for ZDA, otherwise RMC.
            int16_t want = type[0] == 'G' ? kNmeaFix : type[0] == 'Z' ? kNmeaClock : kNmeaInstant;
            // ZDA has no field that could report a missing fix, so without one the expected answer
            // is kNmeaNone and not kNmeaNoFix.
            if (!fix) want = type[0] == 'Z' ? kNmeaNone : kNmeaNoFix;
            EXPECT_EQ(kind, want) << out;
            if (fix) {
                // Only the second is common to all three types, since GGA has no date.
                EXPECT_EQ(utc.secondOfDay, k101530) << out;
            }
            // The same sentence with the last flag set must not be read, with or without a fix.
            timeservice::FormatNmeaSentence("GN", type, t, fix, true, out);
            EXPECT_EQ(ParseNmeaSentence(out, &utc), kNmeaNone) << out;
        }
    }
}

}  // namespace
