// The receive path at 115200 bit/s through the simulated 8250: a sustained
// stream that the main code reads loses nothing, and a main code that stops
// reading loses exactly what no longer fits in the ring.
#include <gtest/gtest.h>

#include <string>

#include "platform/ports.h"
#include "platform/sim/machine.h"
#include "serial/serialport.h"

namespace {

using sim::Machine;

const int16_t kRingSize = 5000;
const int16_t kSpeed115200 = 9;

class Throughput : public ::testing::Test {
protected:
    void SetUp() override {
        port = PortOpen(1, kRingSize, kRingSize);
        ASSERT_NE(port, nullptr);
        PortSetup(port, kSpeed115200, 8, 1, 0);
        ASSERT_EQ(m.com1.divisor(), 1);
        m.AdvanceBy(m.com1.CharCycles());  // the enable's transmitter interrupt
    }
    void TearDown() override { PortClose(port); }

    // Every byte value, in an order that a lost or repeated byte shows.
    static std::string Stream(size_t n) {
        std::string s;
        for (size_t i = 0; i < n; i++) s += static_cast<char>(i * 131 + i / 256);
        return s;
    }
    bool Overrun() const { return (m.com1.PeekLsr() & LSR_OE) != 0; }

    Machine m;
    SerialPort* port = nullptr;
};

TEST_F(Throughput, SustainedStreamIsReadWithoutLoss) {
    struct Reader {
        const char* name;
        int16_t chunk;        // bytes asked of PortRead at a time
        int pauseEvery;       // bytes between pauses of the main code; 0: none
        uint64_t pauseChars;  // pause length in character times
    } readers[] = {
        {"bulk", 256, 0, 0},
        {"a byte at a time", 1, 0, 0},
        // Pauses just short of what the ring holds (4999 characters).
        {"pausing", 256, 16384, 4900},
    };
    const size_t total = 65536;
    const std::string data = Stream(total);
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        const uint64_t c = m.com1.CharCycles();
        const uint64_t start = m.Now();
        const uint16_t overflowBefore = port->rxOverflow;
        m.com1.InjectReceived(data);
        std::string got;
        int nextPause = r.pauseEvery;
        uint8_t buffer[256];
        // Bounded: the stream takes total character times, and each pause adds its own.
        const uint64_t limit = start + (total + 4 * r.pauseChars + 100) * c;
        while (got.size() < total && m.Now() < limit) {
            int16_t n = PortRead(port, buffer, r.chunk);
            got.append(reinterpret_cast<char*>(buffer), n);
            if (n == 0) CpuRelax();
            if (r.pauseEvery != 0 && static_cast<int>(got.size()) >= nextPause) {
                m.AdvanceBy(r.pauseChars * c);
                nextPause += r.pauseEvery;
            }
        }
        EXPECT_EQ(got.size(), total);
        EXPECT_TRUE(got == data) << "bytes lost, repeated or out of order";
        EXPECT_EQ(port->rxOverflow, overflowBefore);
        EXPECT_FALSE(Overrun()) << "the handler left a byte unread in the UART";
        if (r.pauseEvery == 0) {
            EXPECT_LE(m.Now() - start, (total + 2) * c) << "the reader kept pace with the line";
        }
    }
}

TEST_F(Throughput, StoppedReaderKeepsWhatFitsAndCountsEveryDroppedByte) {
    const uint64_t c = m.com1.CharCycles();
    const int16_t room = kRingSize - 1;
    const std::string data = Stream(6000);
    const uint64_t start = m.Now();
    m.com1.InjectReceived(data);

    // Byte k (from 1) is complete k character times after the start.
    m.AdvanceTo(start + room * c + c / 2);
    EXPECT_EQ(PortRxCount(port), room);
    EXPECT_EQ(port->rxOverflow, 0) << "the ring is full, nothing lost yet";
    m.AdvanceTo(start + (room + 1) * c + c / 2);
    EXPECT_EQ(port->rxOverflow, 1) << "the first byte that does not fit";
    m.AdvanceTo(start + 6001 * c);
    EXPECT_EQ(PortRxCount(port), room);
    EXPECT_EQ(port->rxOverflow, 6000 - room);
    EXPECT_FALSE(Overrun());

    std::string got;
    uint8_t buffer[256];
    int16_t n;
    while ((n = PortRead(port, buffer, sizeof buffer)) > 0)
        got.append(reinterpret_cast<char*>(buffer), n);
    EXPECT_TRUE(got == data.substr(0, room)) << "what the ring held stays as it came";

    // Once read, the ring takes bytes again and the count stays as it was.
    m.com1.InjectReceived("after");
    m.AdvanceBy(6 * c);
    n = PortRead(port, buffer, sizeof buffer);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), "after");
    EXPECT_EQ(port->rxOverflow, 6000 - room);
}

}  // namespace
