// Time mark reception on the simulated PC: service lines arrive on COM1 at
// chosen virtual times; what is taken, what is echoed, and when it ends.
#include "sources/reception.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/timeservice.h"
#include "tests/support/fields.h"
#include "tests/support/modempc.h"

namespace {

using namespace std::string_literals;
using modem_test::kSecond;
using modem_test::kTick;

const std::string kLine0 = "50000 283 154500 UTC\r\n";
const std::string kLine1 = "50000 283 154501 UTC\r\n";
const std::string kLine2 = "50000 283 154502 UTC\r\n";
const std::string kLine3 = "50000 283 154503 UTC\r\n";
const std::string kMarker = "*\r\n";

// The lines above at zone offset -5.
const Fields kAt1 = {1995, 10, 10, 10, 45, 1};
const Fields kAt2 = {1995, 10, 10, 10, 45, 2};
const Fields kAt3 = {1995, 10, 10, 10, 45, 3};

// A scripted far end; t0 lies just after a timer tick, so that tick counts
// from t0 are whole tick periods.
class ReceptionPc : public modem_test::ModemPc {
public:
    ReceptionPc() {
        AttachLine();
        m.AdvanceTo(m.NextTickTime() + 64);
        t0 = m.Now();
    }
    // When a byte handed over at `at` as the n-th of its burst is complete.
    uint64_t Arrival(uint64_t at, size_t n) const { return at + n * m.com1.CharCycles(); }

    int16_t Receive() {
        fields = kUntouched;
        return Timed([this] { return IntoFields(&fields, ReceiveMark); });
    }
    int16_t ReadLine(int16_t max) {
        buffer.assign(kLineBufferSize + 1, '#');
        return Timed([&] { return ReadServiceLine(reinterpret_cast<uint8_t*>(&buffer[0]), max); });
    }

    uint64_t t0 = 0;
    Fields fields = kUntouched;
    std::string buffer;
};

TEST(ReceiveTimeMark, TakesTheLineThatTheMarkerFollows) {
    ReceptionPc pc;
    pc.line.At(pc.t0 + 3 * kTick, kLine0);
    pc.line.At(pc.t0 + 3 * kTick + kSecond / 2, kMarker);
    pc.line.At(pc.t0 + 3 * kTick + kSecond, kLine1);
    const uint64_t markerAt = pc.t0 + 3 * kTick + 3 * kSecond / 2;
    pc.line.At(markerAt, kMarker);
    EXPECT_EQ(pc.Receive(), 0);
    EXPECT_EQ(pc.fields, kAt1);
    EXPECT_EQ(pc.m.console, kLine0 + kMarker + kLine1 + kMarker);
    // The mark counts when the marker's line feed is in.
    EXPECT_GE(pc.m.Now(), pc.Arrival(markerAt, 3));
    EXPECT_LT(pc.m.Now(), pc.Arrival(markerAt, 3) + pc.m.com1.CharCycles() / 4);
}

// One corrupted character must never set a clock: a mark is taken only for
// a line one second after the line before it that converted, so the first
// marker of a call is never taken.
TEST(ReceiveTimeMark, OnlyALineOneSecondAfterTheLineBeforeIsTaken) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;  // each followed by its marker, a second apart
        int16_t status;
        Fields fields;
    } cases[] = {
        {"a first line alone", {kLine0}, -1, kUntouched},
        {"the next second", {kLine0, kLine1}, 0, kAt1},
        {"a second missing", {kLine0, kLine2}, -1, kUntouched},
        {"a second missing, then the next", {kLine0, kLine2, kLine3}, 0, kAt3},
        {"the same second again", {kLine0, kLine0}, -1, kUntouched},
        {"a second back", {kLine1, kLine0}, -1, kUntouched},
        {"across midnight",
         {"50000 283 235959 UTC\r\n", "50001 284 000000 UTC\r\n"},
         0,
         {1995, 10, 10, 19, 0, 0}},
        {"midnight without the next day",
         {"50000 283 235959 UTC\r\n", "50000 283 000000 UTC\r\n"},
         -1,
         kUntouched},
        {"the next day at the same second", {kLine0, "50001 284 154501 UTC\r\n"}, -1, kUntouched},
        // A line refused does not convert: the line before it stays the one
        // the next is compared with.
        {"a corrupted hour between", {kLine0, "50000 283 954501 UTC\r\n", kLine2}, -1, kUntouched},
        {"a corrupted hour, then two good lines",
         {"50000 283 954500 UTC\r\n", kLine1, kLine2},
         0,
         kAt2},
        {"a corrupted day of the year",
         {kLine0, "50000 284 154501 UTC\r\n", kLine2, kLine3},
         0,
         kAt3},
    };
    for (const Case& c : cases) {
        ReceptionPc pc;
        std::string echo;
        for (size_t i = 0; i < c.lines.size(); i++) {
            pc.line.At(pc.t0 + i * kSecond, c.lines[i]);
            pc.line.At(pc.t0 + i * kSecond + kSecond / 2, kMarker);
            echo += c.lines[i] + kMarker;
        }
        EXPECT_EQ(pc.Receive(), c.status) << c.what;
        EXPECT_EQ(pc.fields, c.fields) << c.what;
        if (c.status == 0) {
            EXPECT_EQ(pc.m.console, echo) << c.what;
        }
    }
}

// A line that converts is used only when the next line is the marker: "*",
// any one byte and the line feed.
TEST(ReceiveTimeMark, MarkerLine) {
    struct Case {
        std::string marker;
        bool accepted;
    } cases[] = {
        {"*\r\n", true},   {"*x\n", true}, {"**\n", true},  {"*\n*\n", false}, {"**\r\n", false},
        {"* \r\n", false}, {"*\n", false}, {"x*\n", false}, {"\r\n", false},   {"*\r\r\n", false},
    };
    for (const Case& c : cases) {
        ReceptionPc pc;
        // Each line a second after the one before, its marker half a second after it.
        pc.line.At(pc.t0, kLine0);
        pc.line.At(pc.t0 + kSecond / 2, kMarker);
        pc.line.At(pc.t0 + kSecond, kLine1);
        pc.line.At(pc.t0 + 3 * kSecond / 2, c.marker);
        pc.line.At(pc.t0 + 2 * kSecond, kLine2);
        pc.line.At(pc.t0 + 5 * kSecond / 2, kMarker);
        EXPECT_EQ(pc.Receive(), 0) << c.marker;
        EXPECT_EQ(pc.fields, c.accepted ? kAt1 : kAt2) << c.marker;
        EXPECT_EQ(pc.m.console,
                  kLine0 + kMarker + kLine1 + c.marker + (c.accepted ? "" : kLine2 + kMarker))
            << c.marker;
    }
}

TEST(ReceiveTimeMark, ScenesOnTheLine) {
    struct Step {
        uint64_t at;  // ticks from t0
        std::string bytes;
    };
    struct Case {
        const char* what;
        std::vector<Step> script;
        int16_t status;
        Fields fields;
    } cases[] = {
        // The second time line is only tested as the marker, never parsed,
        // so the third is two seconds after the last line converted.
        {"a time line instead of the marker",
         {{0, kLine0}, {18, kLine1}, {36, kLine2}, {41, kMarker}},
         -1,
         kUntouched},
        {"the next line converts",
         {{0, kLine0}, {18, kLine1}, {36, kLine2}, {41, kMarker}, {54, kLine3}, {59, kMarker}},
         0,
         kAt3},
        // After 36 ticks without a line feed the read starts afresh.
        {"a line cut short",
         {{0, "50000 283 1545"},
          {40, "00 UTC\r\n"},
          {50, kLine1},
          {55, kMarker},
          {68, kLine2},
          {73, kMarker}},
         0,
         kAt2},
        {"a line without its CR",
         {{0, "50000 283 154500 UTC\n"},
          {5, kMarker},
          {18, kLine1},
          {23, kMarker},
          {36, kLine2},
          {41, kMarker}},
         0,
         kAt2},
        // 150 bytes without a line feed: read as 99 and then the rest.
        {"an overlong line",
         {{0, std::string(150, '5') + "\r\n"},
          {30, kLine1},
          {35, kMarker},
          {48, kLine2},
          {53, kMarker}},
         0,
         kAt2},
        {"noise",
         {{0, "\x80\x00\xFF*\r\n"s}, {5, kLine1}, {10, kMarker}, {23, kLine2}, {28, kMarker}},
         0,
         kAt2},
        {"garbage only", {{0, std::string(2000, '\x9B')}}, -1, kUntouched},
    };
    for (const Case& c : cases) {
        ReceptionPc pc;
        for (const Step& s : c.script) pc.line.At(pc.t0 + s.at * kTick, s.bytes);
        EXPECT_EQ(pc.Receive(), c.status) << c.what;
        EXPECT_EQ(pc.fields, c.fields) << c.what;
    }
}

// A byte already waiting when the line has converted means the marker is
// not on time: that byte is taken, echoed and lost.
TEST(ReceiveTimeMark, AByteAlreadyWaitingSpoilsTheLine) {
    ReceptionPc pc;
    pc.line.At(pc.t0, kLine0 + kMarker);
    pc.m.AdvanceBy(30 * pc.m.com1.CharCycles());
    ASSERT_EQ(pc.RingText(), kLine0 + kMarker);
    pc.line.At(pc.m.Now() + kSecond, kLine1);
    pc.line.At(pc.m.Now() + 3 * kSecond / 2, kMarker);
    EXPECT_EQ(pc.Receive(), 0);
    // The spoilt line still converted: the next one follows it.
    EXPECT_EQ(pc.fields, kAt1);
    EXPECT_EQ(pc.m.console, kLine0 + kMarker + kLine1 + kMarker);
}

// The 108-tick limit is looked at only before each attempt, and an attempt
// is up to two reads of 36 ticks (37 counts each).
TEST(ReceiveTimeMark, TimeLimit) {
    struct Step {
        double at;  // ticks from t0, when the line's last byte is in
        std::string bytes;
    };
    struct Case {
        const char* what;
        std::vector<Step> script;
        int16_t status;
        Fields fields;
        uint32_t ticks;
    } cases[] = {
        {"silence", {}, -1, kUntouched, 3 * 37},
        // Reads end at 37 and 74 counts; the third has the line at 105.
        {"a line just before the limit", {{105.5, kLine0}}, -1, kUntouched, 105 + 37},
        // Its marker read ends at 80 counts, in time for one more attempt.
        {"a line in the second read", {{43.5, kLine0}}, -1, kUntouched, 43 + 37 + 37},
        {"an attempt under way is finished",
         {{100, kLine0}, {104, kMarker}, {109.9, kLine1}, {112.5, kMarker}},
         0,
         kAt1,
         112},
        // A short line ends a read; the next attempt begins at 108 counts
        // but not at 109.
        {"an attempt at 108",
         {{95, kLine0}, {100, kMarker}, {108.02, "x\r\n"}, {112, kLine1}, {115, kMarker}},
         0,
         kAt1,
         115},
        {"no attempt at 109",
         {{95, kLine0}, {100, kMarker}, {109.02, "x\r\n"}, {112, kLine1}, {115, kMarker}},
         -1,
         kUntouched,
         109},
    };
    for (const Case& c : cases) {
        ReceptionPc pc;
        std::string echo;
        for (const Step& step : c.script) {
            const uint64_t in = pc.t0 + static_cast<uint64_t>(step.at * kTick);
            pc.line.At(in - step.bytes.size() * pc.m.com1.CharCycles(), step.bytes);
            if (step.at < c.ticks + 1) echo += step.bytes;  // in before the end
        }
        EXPECT_EQ(pc.Receive(), c.status) << c.what;
        EXPECT_EQ(pc.fields, c.fields) << c.what;
        EXPECT_EQ(pc.elapsedTicks, c.ticks) << c.what;
        EXPECT_EQ(pc.m.console, echo) << c.what;
    }
}

TEST(ReceiveTimeMark, AtTheMarkOfTheTimeService) {
    sim::TimeServiceOptions options;
    options.phase = 5 * kSecond / 2;  // the first line comes once the call is up
    sim::TimeService service(options);
    modem_test::ModemPc pc;
    sim::HayesModem& modem = pc.AttachModem();
    modem.SetRemoteService(&service);
    const std::string dial = "ATDT1\r";
    PortWrite(gCurrentPort, reinterpret_cast<const uint8_t*>(dial.data()),
              static_cast<int16_t>(dial.size()));
    for (int i = 0; i < 20 && !service.connected; i++) pc.m.AdvanceBy(kSecond);
    ASSERT_TRUE(service.connected);
    uint8_t discard[64];
    while (PortRead(gCurrentPort, discard, sizeof discard) > 0) {
    }
    pc.m.console.clear();

    Fields f = kUntouched;
    EXPECT_EQ(pc.Timed([&] { return IntoFields(&f, ReceiveMark); }), 0);
    EXPECT_EQ(f, kAt1);
    EXPECT_EQ(pc.m.console, kLine0 + kMarker + kLine1 + kMarker);
    sim::TimeMark mark;
    ASSERT_TRUE(service.Mark(1, &mark));
    EXPECT_EQ(mark.utc, sim::UtcSeconds(1995, 10, 10, 15, 45, 1));
    // Right after the marker's three bytes have crossed the line.
    EXPECT_GT(pc.m.Now(), mark.markerAt + 3 * pc.m.com1.CharCycles());
    EXPECT_LT(pc.m.Now(), mark.markerAt + 5 * pc.m.com1.CharCycles());
}

TEST(ReadServiceLine, ReadsUpToTheLineFeed) {
    struct Case {
        std::string received;
        int16_t max;
        int16_t result;
        std::string buffer;  // before the NUL stored after it
        std::string left;    // in the ring
        std::string echo;    // on the console
    } cases[] = {
        {kLine0 + kMarker, 99, 22, kLine0, kMarker, kLine0},
        {"\n", 99, 1, "\n", "", "\n"},
        {"*\r\n", 3, 3, "*\r\n", "", "*\r\n"},
        {"ABCDEFG\n", 5, -4, "ABCDE", "FG\n", "ABCDE"},  // max reached: no line
        {"ABC\n", 0, -4, "", "ABC\n", ""},
        {std::string(120, 'x') + "\n", 99, -4, std::string(99, 'x'), std::string(21, 'x') + "\n",
         std::string(99, 'x')},
        // A NUL is taken like any byte; what is no text is shown as a dot.
        {"\x00\x80\n"s, 99, 3, "\x00\x80\n"s, "", "..\n"},
    };
    for (const Case& c : cases) {
        ReceptionPc pc;
        pc.line.At(pc.t0, c.received);
        pc.m.AdvanceBy((c.received.size() + 1) * pc.m.com1.CharCycles());
        EXPECT_EQ(pc.ReadLine(c.max), c.result) << c.received;
        EXPECT_EQ(pc.buffer.substr(0, c.buffer.size() + 1), c.buffer + '\0') << c.received;
        EXPECT_EQ(pc.RingText(), c.left) << c.received;
        EXPECT_EQ(pc.m.console, c.echo) << c.received;
    }
}

TEST(ReadServiceLine, GivesUpAfterThirtySixTicks) {
    ReceptionPc pc;
    pc.line.At(pc.t0 + 10 * kTick, "50000 283 1545");
    pc.line.At(pc.t0 + 40 * kTick, "00 UTC\r\n");
    EXPECT_EQ(pc.ReadLine(99), -4);
    EXPECT_EQ(pc.elapsedTicks, 37u);
    EXPECT_EQ(std::string(pc.buffer.c_str()), "50000 283 1545");
    EXPECT_EQ(pc.ReadLine(99), 8) << "the next read starts afresh";
    EXPECT_EQ(std::string(pc.buffer.c_str()), "00 UTC\r\n");
}

TEST(ReadByteEcho, TakesOneWaitingByteWithoutWaiting) {
    ReceptionPc pc;
    uint8_t b = 0xA5;
    EXPECT_EQ(pc.Timed([&] { return ReadByteEcho(&b); }), 0);
    EXPECT_EQ(b, 0xA5);
    EXPECT_LT(pc.elapsed, kTick / 100);
    EXPECT_EQ(pc.m.console, "");

    pc.line.At(pc.m.Now(), "\x00\xE9"s);
    pc.m.AdvanceBy(3 * pc.m.com1.CharCycles());
    EXPECT_EQ(ReadByteEcho(&b), 1);
    EXPECT_EQ(b, 0x00);
    EXPECT_EQ(ReadByteEcho(&b), 1);
    EXPECT_EQ(b, 0xE9);
    EXPECT_EQ(ReadByteEcho(&b), 0);
    EXPECT_EQ(pc.m.console, "..");
}

}  // namespace
