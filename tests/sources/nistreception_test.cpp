// Reception of NIST's code on the simulated PC: which OTM is taken, when,
// and what goes back to the service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sources/reception.h"
#include "tests/support/fields.h"
#include "tests/support/modempc.h"

namespace {

using modem_test::kSecond;
using modem_test::kTick;

// An ACTS line of 2026-12-24 (MJD 61398) at 08:12:ss UTC, OTM, CR LF.
std::string Acts(int second, char otm = '#',
                 const char* day = "61398 26-12-24 08:12:", const char* advance = "045.0") {
    char text[80];
    snprintf(text, sizeof text, "%s%02d 00 0 +.3 %s UTC(NIST) %c\r\n", day, second, advance, otm);
    return text;
}
const std::string kMidnight = "61398 26-12-24 23:59:59 00 0 +.3 045.0 UTC(NIST) #\r\n";
const std::string kDaytime = "\n61398 26-12-24 08:12:04 00 0 0 725.0 UTC(NIST) *\n";

Fields At(int second) { return {2026, 12, 24, 3, 12, static_cast<int16_t>(second)}; }  // zone -5

struct Case {
    const char* what;
    std::vector<std::string> lines;  // one a second
    int16_t status;
    Fields fields;
};

TEST(NistReception, TakesAnOtmOnlyOneSecondAfterTheLineBefore) {
    std::vector<std::string> stars;
    for (int s = 4; s < 30; s++) stars.push_back(Acts(s, '*'));
    const Case cases[] = {
        {"a lone ACTS line", {Acts(4)}, -1, kUntouched},
        {"the second line of a run", {Acts(4, '*'), Acts(5)}, 0, At(5)},
        // The star window opens 328 ticks (18.0 s) after the start.
        {"stars, taken in the last two seconds", stars, 0, At(4 + 18)},
        {"a second skipped", {Acts(4), Acts(6), Acts(7)}, 0, At(7)},
        {"a second repeated", {Acts(4), Acts(4)}, -1, kUntouched},
        {"a second back", {Acts(5), Acts(4)}, -1, kUntouched},
        {"a bad line between", {Acts(4), "garbage UTC(NIST) #\r\n", Acts(5)}, 0, At(5)},
        // A refused line does not convert: the one before stays the reference.
        {"a bad date between",
         {Acts(4), Acts(5, '#', "61398 26-12-25 08:12:"), Acts(6)},
         -1,
         kUntouched},
        {"a bad date, then two good lines",
         {Acts(4, '#', "61398 26-12-25 08:12:"), Acts(5), Acts(6)},
         0,
         At(6)},
        {"over midnight",
         {kMidnight, "61399 26-12-25 00:00:00 00 0 +.3 045.0 UTC(NIST) #\r\n"},
         0,
         {2026, 12, 24, 19, 0, 0}},
        {"midnight without the date",
         {kMidnight, "61398 26-12-24 00:00:00 00 0 +.3 045.0 UTC(NIST) #\r\n"},
         -1,
         kUntouched},
        {"a daytime line alone", {kDaytime}, 0, At(4)},
        {"an unhealthy daytime server",
         {"\n61398 26-12-24 08:12:04 00 0 2 725.0 UTC(NIST) *\n"},
         -1,
         kUntouched},
        // One sequence for the call: a classic line a second after an ACTS
        // line follows it, and is taken at its marker line.
        {"codes share the one-second rule", {Acts(4), "61398 358 081205 UTC\r\n*\r\n"}, 0, At(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        modem_test::ModemPc pc;
        pc.AttachLine();
        const uint64_t t0 = pc.m.Now() + 3 * kTick;
        std::string otms;
        for (size_t i = 0; i < c.lines.size(); i++) pc.line.At(t0 + i * kSecond, c.lines[i]);
        Fields got = kUntouched;
        EXPECT_EQ(pc.Timed([&] { return IntoFields(&got, ReceiveMark); }), c.status);
        EXPECT_EQ(got, c.fields);
        // Every OTM read went back at once, and nothing else (the last one
        // leaves the UART after the return).
        pc.m.AdvanceBy(kTick);
        const std::string& out = pc.m.console;
        for (size_t i = 2; i < out.size(); i++) {
            if ((out[i] == '#' || out[i] == '*') && out.compare(i - 2, 2, ") ") == 0)
                otms += out[i];
        }
        if (c.status == 0) {
            EXPECT_EQ(pc.line.FromPc(), otms);
            EXPECT_LE(pc.elapsed, (c.lines.size() + 1) * kSecond) << "set at the OTM";
        }
    }
}

// An OTM that had bytes behind it when it was read came late: not taken,
// though its line still counts for the next.
TEST(NistReception, LateOtmIsNotTaken) {
    modem_test::ModemPc pc;
    pc.AttachLine();
    const uint64_t t0 = pc.m.Now();
    pc.line.At(t0, Acts(4) + Acts(5));
    pc.line.At(t0 + 2 * kSecond, Acts(6));
    pc.m.AdvanceBy(kSecond + kSecond / 2);  // both lines wait in the ring
    Fields got = kUntouched;
    EXPECT_EQ(pc.Timed([&] { return IntoFields(&got, ReceiveMark); }), 0);
    EXPECT_EQ(got, At(6));
}

// The NIST limit: 20 seconds once such a line came, then -1.
TEST(NistReception, GivesUpAfterTwentySeconds) {
    modem_test::ModemPc pc;
    pc.AttachLine();
    const uint64_t t0 = pc.m.Now() + 3 * kTick;
    pc.line.At(t0, Acts(4, '*'));
    Fields got = kUntouched;
    EXPECT_EQ(pc.Timed([&] { return IntoFields(&got, ReceiveMark); }), -1);
    EXPECT_GE(pc.elapsedTicks, 364u);
    EXPECT_LE(pc.elapsedTicks, 364u + 37u);
}

// ---- Several "#" seconds for the mark.

struct SecondsCase {
    const char* what;
    std::vector<std::string> lines;  // one a second
    std::vector<int> lateMs;         // each line handed over this much late
    int16_t seconds;
    int16_t count;  // seconds in the estimate; -9: not touched
    double offsetMs;
    int last;  // the second the time is taken at
};

std::vector<std::string> Hashes(int from, int to) {
    std::vector<std::string> lines = {Acts(from - 1, '*')};
    for (int s = from; s <= to; s++) lines.push_back(Acts(s));
    return lines;
}

// The first trusted "#" second is the time taken; it and the next trusted
// "#" seconds, each with the instant its OTM was read, make the estimate.
TEST(NistReception, SeveralHashSecondsMakeTheEstimate) {
    std::vector<std::string> starBetween = Hashes(5, 10);
    starBetween[2] = Acts(6, '*');
    // Lines sent early by the advance they state: 10 ms more is 10 ms sooner.
    std::vector<std::string> advances = Hashes(5, 9);
    advances[2] = Acts(6, '#', "61398 26-12-24 08:12:", "055.0");
    advances[4] = Acts(8, '#', "61398 26-12-24 08:12:", "055.0");
    const SecondsCase cases[] = {
        {"five seconds", Hashes(5, 12), {}, 5, 5, 0, 9},
        {"one late line does not move it", Hashes(5, 12), {0, 0, 0, 30}, 5, 5, 0, 9},
        {"the first one late", Hashes(5, 12), {0, 30}, 5, 5, -30, 9},
        {"two late of five", Hashes(5, 12), {0, 0, 30, 0, 40}, 5, 5, 0, 9},
        {"late within the jitter: counted", Hashes(5, 12), {0, 0, 10, 0, 4}, 5, 5, 3.9, 9},
        {"a star between is not taken", starBetween, {}, 5, 5, 0, 10},
        {"each line's advance counts", advances, {10, 10, 0, 10, 0, 10}, 5, 5, 0, 9},
        {"time runs short: fewer", Hashes(5, 7), {}, 5, 3, 0, 7},
        {"one second: the first mark", Hashes(5, 12), {}, 1, -9, 0, 5},
    };
    for (const SecondsCase& c : cases) {
        SCOPED_TRACE(c.what);
        modem_test::ModemPc pc;
        pc.AttachLine();
        const uint64_t t0 = pc.m.Now() + 3 * kTick;
        for (size_t i = 0; i < c.lines.size(); i++) {
            const uint64_t late = i < c.lateMs.size() ? c.lateMs[i] * kSecond / 1000 : 0;
            pc.line.At(t0 + i * kSecond + late, c.lines[i]);
        }
        MarkEstimate e;
        e.count = -9;
        Fields got = kUntouched;
        EXPECT_EQ(pc.Timed([&] {
            return IntoFields(&got, [&](TimeFields* t) {
                return AsLocal(t, [&](Sample* s) { return ReceiveTimeMarks(s, c.seconds, &e); });
            });
        }),
                  0);
        EXPECT_EQ(got, At(c.last));
        ASSERT_EQ(e.count, c.count);
        if (c.count < 0) {
            EXPECT_LE(pc.elapsed, 3 * kSecond) << "set at the first mark";
            continue;
        }
        EXPECT_NEAR(MarkEstimateOffset(&e) * 1000.0 / kSecond, c.offsetMs, 0.5);
        if (c.count == c.seconds) {
            EXPECT_LE(pc.elapsed, (c.count + 2) * kSecond) << "ends at the last one";
        } else {
            EXPECT_GE(pc.elapsedTicks, 364u) << "ends at the reception limit";
        }
    }
}

}  // namespace
