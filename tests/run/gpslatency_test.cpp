// GPS runs on a PC whose interrupts come late, as when other code runs with
// them off: an 8250 loses bytes, and the run that finds no time then says
// how many; a 16550A's FIFO keeps them, and the clocks are set.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/gpspc.h"

namespace {

constexpr uint64_t kMs = sim::kCyclesPerSecond / 1000;
const std::string kGps = ".Source gps\r\n.GpsWait 6\r\n";

struct Latency {
    uint32_t baud;
    uint64_t latency;  // the most an interrupt waits, drawn per request
};

const Latency kLatencies[] = {{4800, 5 * kMs / 2}, {9600, kMs}};

// The run's exit status, with this chip on COM1 and interrupts this late.
int RunWith(GpsPc& pc, const Latency& l, sim::UartKind kind) {
    pc.machine.com1.kind = kind;
    pc.machine.SetIrqLatency(l.latency, 7);
    return pc.Run(kGps + ".Baud " + std::to_string(l.baud) + "\r\n");
}

sim::GpsReceiverOptions At(uint32_t baud) {
    sim::GpsReceiverOptions o = GpsPc::Typical();
    o.baud = baud;
    return o;
}

// The bytes the receiver completed that never reached the program: those
// the echo does not show, counted as overruns.
TEST(GpsLatency, AnEightTwoFiftyLosesBytesAndTheRunCountsThemAfterNoGpsTime) {
    for (const Latency& l : kLatencies) {
        SCOPED_TRACE(std::to_string(l.baud) + " bit/s");
        GpsPc pc(At(l.baud));
        EXPECT_EQ(RunWith(pc, l, sim::UartKind::Ins8250), 1);
        const std::string& out = pc.machine.console;
        const std::string tail = "\nNo GPS time\nLine errors: ";
        const size_t at = out.rfind(tail);
        ASSERT_NE(at, std::string::npos) << out;
        unsigned overruns = 0;
        char kind[16] = {};
        ASSERT_EQ(sscanf(out.c_str() + at + tail.size(), "%u %15s", &overruns, kind), 2) << out;
        EXPECT_STREQ(kind, "overrun");
        EXPECT_EQ(out.substr(out.size() - 9), " overrun\n") << "the last line";
        EXPECT_GT(overruns, 10u);
        EXPECT_EQ(pc.machine.dosTimeSets, 0);
        EXPECT_EQ(pc.AsFoundReport(), "");
        printf("%u bit/s, interrupts up to %.1f ms late, 8250: %u overruns\n", l.baud,
               double(l.latency) / kMs, overruns);
    }
}

TEST(GpsLatency, ASixteenFiftyFiftyAKeepsEveryByteInItsFifoAndSetsTheClocks) {
    for (const Latency& l : kLatencies) {
        SCOPED_TRACE(std::to_string(l.baud) + " bit/s");
        GpsPc pc(At(l.baud));
        EXPECT_EQ(RunWith(pc, l, sim::UartKind::Ns16550A), 0) << pc.machine.console;
        const std::string& out = pc.machine.console;
        EXPECT_EQ(out.find("Line errors"), std::string::npos) << out;
        EXPECT_EQ(out.find("No pulse"), std::string::npos) << out;
        EXPECT_EQ(pc.machine.dosTimeSets, 1);
        // Every byte the receiver sent up to the setting is in the echo.
        const auto& received = pc.machine.com1.Received();
        ASSERT_GT(received.size(), 200u);
        std::string sent;
        for (const auto& b : received) {
            if (b.time < pc.machine.dosTimeSetAt) sent += static_cast<char>(b.byte);
        }
        const size_t first = sent.find('$');
        ASSERT_NE(first, std::string::npos);
        const std::string lines = sent.substr(first, sent.rfind('\n') + 1 - first);
        EXPECT_NE(out.find(lines), std::string::npos) << out;
        EXPECT_FALSE(pc.machine.com1.FifoEnabled()) << "off again at the close";
        EXPECT_EQ(pc.AsFoundReport(), "");
    }
}

}  // namespace
