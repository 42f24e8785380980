// One byte corrupted on the line, as a 1200 bit/s line without error
// correction does: at every position of the time line whose mark an
// undisturbed run takes and of its marker line, every value a byte can
// take. The run must set the true time, or set no clock from that mark;
// never a wrong clock.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "tests/support/testpc.h"

namespace {

constexpr size_t kLineBytes = 22;   // "50000 283 154500 UTC\r\n"
constexpr size_t kMarkerBytes = 3;  // "*\r\n"

// The Now line of the local time at the built-in zone, UTC-5.
std::string NowLine(int64_t utc) {
    const timeservice::UtcFields f = timeservice::SplitUtc(utc - 5 * 3600);
    char text[48];
    snprintf(text, sizeof text, "\nNow %02d/%02d/%04d %02d:%02d:%02d\n", f.month, f.day,
             static_cast<int>(f.year), f.hour, f.minute, f.second);
    return text;
}

uint8_t Bcd(int v) { return static_cast<uint8_t>(v / 10 * 16 + v % 10); }

// The dial takes no time: the sweep is about what comes after it.
sim::HayesScenario QuickModem() {
    sim::HayesScenario s;
    s.instantDial = true;
    s.answerDelay = 0;
    s.trainingDelay = sim::kCyclesPerSecond / 10;
    return s;
}

// The mark a run sets the clocks by: the last marker whose line feed was
// in when DOS was given the time. False when no clock was set.
bool MarkTaken(const TestPc& pc, int* index, sim::TimeMark* mark) {
    if (pc.machine.dosTimeSets == 0) return false;
    sim::TimeMark next;
    *index = -1;
    for (int n = 0; pc.service.Mark(n, &next) && next.markerAt < pc.machine.dosTimeSetAt; n++) {
        *index = n;
        *mark = next;
    }
    return *index >= 0;
}

class CorruptionSweep : public ::testing::TestWithParam<size_t> {};

TEST_P(CorruptionSweep, TheTrueTimeOrNoClockFromThatMark) {
    const size_t at = GetParam();
    // The line to corrupt: the one whose mark an undisturbed run takes.
    int marked = -1;
    {
        TestPc pc(QuickModem());
        sim::TimeMark mark;
        ASSERT_EQ(pc.Run(), 0);
        ASSERT_TRUE(MarkTaken(pc, &marked, &mark));
    }
    int fromThatMark = 0, fromALaterOne = 0, none = 0;
    for (int value = 0; value < 256; value++) {
        SCOPED_TRACE("byte " + std::to_string(value));
        sim::TimeServiceOptions o = TestPc::TypicalService();
        o.corruptSecond = marked;
        o.corruptAt = at;
        o.corruptWith = static_cast<uint8_t>(value);
        TestPc pc(QuickModem(), o);
        const int status = pc.Run();
        const sim::Machine& m = pc.machine;
        const std::string& out = m.console;
        ASSERT_EQ(m.AsFoundReport(), "");
        int index = -1;
        sim::TimeMark mark = {};
        if (!MarkTaken(pc, &index, &mark)) {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(m.cmos.timeSets + m.cmos.dateSets, 0);
            EXPECT_EQ(out.find("\nNow "), std::string::npos);
            EXPECT_NE(out.find("\nNo time mark received\n"), std::string::npos);
            none++;
            continue;
        }
        EXPECT_GE(index, marked) << "set from a mark before the one corrupted";
        EXPECT_LT(m.dosTimeSetAt - mark.markerAt, 6 * m.com1.CharCycles())
            << "not set right at a marker";
        EXPECT_EQ(status, 0);
        EXPECT_NE(out.find(NowLine(mark.utc)), std::string::npos)
            << "set from the mark of " << NowLine(mark.utc) << out;
        const timeservice::UtcFields local = timeservice::SplitUtc(mark.utc - 5 * 3600);
        EXPECT_EQ(m.cmos.time.ch, Bcd(local.hour));
        EXPECT_EQ(m.cmos.time.cl, Bcd(local.minute));
        EXPECT_EQ(m.cmos.time.dh, Bcd(local.second));
        EXPECT_EQ(m.cmos.date.dl, Bcd(local.day));
        (index == marked ? fromThatMark : fromALaterOne)++;
    }
    // The byte it already had sets the clock from that mark.
    EXPECT_GE(fromThatMark, 1);
    RecordProperty("fromThatMark", fromThatMark);
    RecordProperty("fromALaterOne", fromALaterOne);
    RecordProperty("none", none);
}

INSTANTIATE_TEST_SUITE_P(Positions, CorruptionSweep,
                         ::testing::Range<size_t>(0, kLineBytes + kMarkerBytes),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             const size_t at = info.param;
                             return at < kLineBytes ? "Line" + std::to_string(at)
                                                    : "Marker" + std::to_string(at - kLineBytes);
                         });

}  // namespace
