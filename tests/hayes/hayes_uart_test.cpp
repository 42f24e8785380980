// The modem behind the simulated PC's own UART, read by a prompt polling
// driver: what the PC's registers show, and that the backlog stays in the
// modem without an overrun.
#include <gtest/gtest.h>

#include <string>

#include "platform/sim/uart8250.h"
#include "tests/hayes/bench.h"

namespace hayes_test {
namespace {

class UartBench {
public:
    UartBench() {
        uart.Write(UART_LCR, LCR_DLAB);
        uart.Write(UART_DLL, 96);  // 1200 bit/s
        uart.Write(UART_DLM, 0);
        uart.Write(UART_LCR, LCR_WLS);  // 8 data bits, 1 stop bit, no parity
        uart.Write(UART_MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
        modem.SetRemoteService(&service);
        uart.AttachDevice(&modem);
    }

    // Moves time on, writing `toSend` byte by byte as the transmitter
    // frees up and taking each received byte as soon as it is there.
    void RunUntil(uint64_t t) {
        for (;;) {
            Poll();
            const uint64_t next = std::min(uart.NextEvent(), t);
            if (next <= now && next == t) break;
            now = std::max(now, next);
            uart.Process();
            maxPending = std::max(maxPending, uart.PendingToPc());
        }
    }
    void RunFor(uint64_t d) { RunUntil(now + d); }

    uint8_t Msr() { return uart.Read(UART_MSR); }

    uint64_t now = 0;
    uint64_t changes = 0;
    sim::Uart8250 uart{0x3F8, &now, &changes, [](bool) {}};
    sim::HayesModem modem;
    FakeService service;
    std::string toSend;
    std::string received;
    bool overrun = false;
    size_t maxPending = 0;

private:
    void Poll() {
        const uint8_t lsr = uart.Read(UART_LSR);
        if (lsr & LSR_OE) overrun = true;
        if (lsr & LSR_DR) received.push_back(static_cast<char>(uart.Read(UART_RBR)));
        if ((lsr & LSR_THRE) && !toSend.empty()) {
            uart.Write(UART_THR, static_cast<uint8_t>(toSend[0]));
            toSend.erase(0, 1);
        }
    }
};

TEST(HayesBehindUart, CallThroughTheRegisters) {
    UartBench pc;
    EXPECT_EQ(pc.Msr() & 0xF0, MSR_DSR | MSR_CTS);

    std::string burst;
    for (int i = 0; i < 300; i++) burst.push_back(static_cast<char>('a' + i % 26));
    pc.service.script = {{3 * C, burst, false}};
    pc.toSend = "ATQ0V1S11=50S12=3&C1&D2L1 DT 5551234\r";
    pc.RunFor(10 * C);
    EXPECT_EQ(pc.received, "ATQ0V1S11=50S12=3&C1&D2L1 DT 5551234\r\r\nCONNECT 1200\r\n");
    EXPECT_EQ(pc.Msr() & 0xF0, MSR_DSR | MSR_CTS | MSR_DCD);
    EXPECT_EQ(pc.modem.commands.size(), 1u);

    pc.received.clear();
    pc.RunFor(4 * C);  // 300 bytes at 120 a second
    EXPECT_EQ(pc.received, burst);
    EXPECT_FALSE(pc.overrun);
    EXPECT_LE(pc.maxPending, 2u);

    // The port closes: DTR drops, the call ends.
    pc.uart.Write(UART_MCR, 0);
    pc.RunFor(C);
    EXPECT_EQ(pc.modem.state(), sim::CallState::Idle);
    ASSERT_EQ(pc.modem.hangUps.size(), 1u);
    EXPECT_EQ(pc.modem.hangUps[0].cause, sim::HangUpCause::Dtr);
    EXPECT_EQ(pc.Msr() & MSR_DCD, 0);
    EXPECT_EQ(pc.service.hungUp, 1);
}

}  // namespace
}  // namespace hayes_test
