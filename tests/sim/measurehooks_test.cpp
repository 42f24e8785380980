// The machine's hooks for measurements: interrupt latency, the record of
// the last DOS set-time call, and the heap's high-water mark.
#include <gtest/gtest.h>

#include <vector>

#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/ports.h"
#include "platform/sim/machine.h"

namespace {

using namespace sim;

// Checks what the machine records about timing and memory: how late an interrupt handler runs,
// when DOS accepted a time, and how much heap was held at once. For the latency, the receive
// handler notes the time of each entry in this global, as a handler takes no arguments.
// HandlerDelays() clears it, feeds bytes to a machine of its own and turns the times into delays,
// so its runs can be compared by seed.
std::vector<uint64_t> handledAt;

void ReceiveBody() {
    // The time is taken first because the port calls below cost time of their own. Without the
    // EOI, IRQ4 would stay blocked after the first byte.
    handledAt.push_back(Machine::Current().Now());
    InByte(COM1_BASE + UART_RBR);
    OutByte(PIC_COMMAND, PIC_EOI);
}

// COM1 at 1200 bit/s 8N1 with the received-data interrupt on IRQ4, the
// only IRQ unmasked: a timer request would queue ahead of it.
void SetUpReceiver() {
    DosSetVector(0x0C, IsrEntry(0, ReceiveBody));
    // With DLAB set, the next two writes load the divisor: 115200 / 96 = 1200. DLM and IER share a
    // port, so DLAB must be cleared before IER is written.
    OutByte(COM1_BASE + UART_LCR, LCR_DLAB);
    OutByte(COM1_BASE + UART_DLL, 96);
    OutByte(COM1_BASE + UART_DLM, 0);
    OutByte(COM1_BASE + UART_LCR, LCR_WLS);
    OutByte(COM1_BASE + UART_MCR, MCR_OUT2);
    OutByte(COM1_BASE + UART_IER, IER_ERBFI);
    OutByte(PIC_DATA, static_cast<uint8_t>(~(1u << COM1_IRQ)));
}

// How long after its last stop bit each of `n` bytes was handled.
std::vector<uint64_t> HandlerDelays(uint64_t latency, uint32_t seed, int n) {
    Machine m;
    m.SetIrqLatency(latency, seed);
    SetUpReceiver();
    handledAt.clear();
    const uint64_t start = m.Now();
    const uint64_t c = m.com1.CharCycles();
    m.com1.InjectReceived(std::string(n, 'x'));
    m.AdvanceBy((n + 2) * c);
    std::vector<uint64_t> delays;
    // Byte k, counted from 0, is complete k + 1 character times after the start. Once a byte is
    // lost, entries no longer match bytes and just their number is meaningful.
    for (size_t k = 0; k < handledAt.size(); k++)
        delays.push_back(handledAt[k] - (start + (k + 1) * c));
    EXPECT_EQ(m.com1.PeekLsr() & LSR_OE, latency < c ? 0 : LSR_OE);
    return delays;
}

TEST(IrqLatency, OffByDefaultTheHandlerRunsAsTheByteCompletes) {
    std::vector<uint64_t> delays = HandlerDelays(0, 1, 20);
    ASSERT_EQ(delays.size(), 20u);
    for (uint64_t d : delays) EXPECT_EQ(d, 0u);
}

TEST(IrqLatency, DelaysSpreadUpToTheMaximumAndFollowTheSeed) {
    const uint64_t max = MillisecondsToCycles(2);
    std::vector<uint64_t> delays = HandlerDelays(max, 7, 60);
    ASSERT_EQ(delays.size(), 60u);
    uint64_t lo = UINT64_MAX, hi = 0;
    for (uint64_t d : delays) {
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    // The 60 draws must also fill the range: with 2 ms at most, the lowest below 0.5 ms and the
    // highest above 1.5 ms.
    EXPECT_LE(hi, max);
    EXPECT_LT(lo, max / 4);
    EXPECT_GT(hi, max * 3 / 4);
    EXPECT_EQ(HandlerDelays(max, 7, 60), delays);
    EXPECT_NE(HandlerDelays(max, 8, 60), delays);
}

TEST(IrqLatency, ALatencyBeyondACharacterTimeOverrunsThe8250) {
    // Up to three character times of 8N1 at 1200 bit/s.
    std::vector<uint64_t> delays = HandlerDelays(MillisecondsToCycles(25), 3, 40);
    EXPECT_LT(delays.size(), 40u) << "bytes replaced unread in the receive buffer";
}

TEST(DosTimeSetRecord, KeepsTheInstantAndTicksOfEachAcceptedSet) {
    Machine m;
    m.AdvanceBy(12345);
    int status = m.Run([&] {
        DosTime valid = {10, 45, 0, 0};
        uint64_t before = m.Now();
        DosSetTime(&valid);
        EXPECT_GT(m.dosTimeSetAt, before);
        EXPECT_LE(m.dosTimeSetAt, m.Now());
        EXPECT_EQ(m.dosTimeSetTicks, m.TickCount());
        DosTime refused = {24, 0, 0, 0};
        // A refused set must leave the record alone: after the run it still shows one set, at
        // 10:45.
        DosSetTime(&refused);
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(m.dosTimeSets, 1);
    EXPECT_EQ(m.dosTimeSetTicks, 704591u) << "10:45:00.00, rounded up to a whole tick";
}

TEST(HeapHighWater, CountsTheMostHeldAtOnce) {
    Machine m;
    m.Run([] {
        void* a = MemAlloc(100);
        void* b = MemAlloc(50);
        MemFree(a);
        // The peak was 100 + 50 = 150 bytes in two blocks; with the 100 freed, this brings the
        // total to just 60.
        void* c = MemAlloc(10);
        MemFree(b);
        MemFree(c);
        return 0;
    });
    EXPECT_EQ(m.HeapBytes(), 0u);
    EXPECT_EQ(m.HeapPeakBytes(), 150u);
    EXPECT_EQ(m.HeapPeakBlocks(), 2);
}

}  // namespace
