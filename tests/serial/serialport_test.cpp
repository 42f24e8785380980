// The serial driver on the simulated PC, seen through the UART's pins and
// the machine's state.
#include "serial/serialport.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "platform/sim/machine.h"
#include "serial/interrupts.h"

namespace {

using sim::Machine;

class SerialTest : public ::testing::Test {
protected:
    void Open(int16_t portNumber = 1) {
        port = PortOpen(portNumber, 5000, 5000);
        ASSERT_NE(port, nullptr);
        PortSetup(port, BaudCode(1200), 8, 1, 0);
    }
    void TearDown() override {
        if (port != nullptr) PortClose(port);
    }
    uint64_t CharTime() const { return m.com1.CharCycles(); }
    std::string ReadAll() {
        std::string text;
        uint8_t buffer[256];
        int16_t n;
        while ((n = PortRead(port, buffer, sizeof buffer)) > 0) {
            text.append(reinterpret_cast<char*>(buffer), n);
        }
        return text;
    }
    static std::string Pattern(size_t n) {
        std::string s;
        for (size_t i = 0; i < n; i++) s += static_cast<char>('a' + (i * 7 + i / 26) % 26);
        return s;
    }
    void Write(const std::string& s) {
        PortWrite(port, reinterpret_cast<const uint8_t*>(s.data()), static_cast<int16_t>(s.size()));
    }

    Machine m;
    SerialPort* port = nullptr;
};

TEST(BaudCode, RatesMapToTheNextStepUp) {
    struct Case {
        uint32_t rate;
        int16_t code;
    } cases[] = {{0, 1},     {300, 1},   {301, 2},    {600, 2},     {1000, 3},  {1200, 3},
                 {2400, 4},  {9600, 6},  {38400, 8},  {38401, 9},   {57599, 9}, {57600, 10},
                 {57601, 9}, {65535, 9}, {115200, 9}, {1u << 31, 9}};
    for (const Case& c : cases) EXPECT_EQ(BaudCode(c.rate), c.code) << c.rate;
}

TEST_F(SerialTest, SetupProgramsTheUartAndUnmasksTheIrq) {
    IntVector biosVector = m.Vector(0x0C);
    Open();
    EXPECT_EQ(m.com1.divisor(), 96);
    EXPECT_EQ(m.com1.lcr(), 0x03);
    EXPECT_EQ(m.com1.mcr(), 0x0B);
    EXPECT_EQ(m.com1.ier(), 0x03);
    EXPECT_EQ(m.pic.imr & 0x10, 0);
    EXPECT_EQ(m.Vector(0x0C), sim::kIsrEntryAddress0);
    EXPECT_EQ(port->previousHandler, biosVector);
    EXPECT_EQ(HandlerTable()[0], port);
    // The transmitter-empty interrupt that the enable raises finds nothing to send.
    m.AdvanceBy(10 * CharTime());
    EXPECT_GE(m.IrqsDelivered(4), 1u);
    EXPECT_TRUE(m.com1.Sent().empty());
}

TEST_F(SerialTest, LineFormatFollowsTheArguments) {
    struct Case {
        int16_t speed, data, stop, parity;
        uint16_t divisor;
        uint8_t lcr;
    } cases[] = {
        {3, 8, 1, 0, 96, 0x03}, {1, 7, 2, 1, 384, 0x0E}, {9, 5, 1, 2, 1, 0x18},
        {6, 6, 1, 3, 12, 0x39}, {4, 8, 2, 4, 48, 0x2F},  {5, 8, 1, 7, 24, 0x03},
        {10, 8, 1, 0, 2, 0x03},
    };
    for (const Case& c : cases) {
        SerialPort* p = PortOpen(1, 5000, 5000);
        PortSetup(p, c.speed, c.data, c.stop, c.parity);
        EXPECT_EQ(m.com1.divisor(), c.divisor) << c.speed;
        EXPECT_EQ(m.com1.lcr(), c.lcr) << c.data << c.stop << c.parity;
        PortClose(p);
    }
}

TEST_F(SerialTest, CloseLeavesTheMachineAsFound) {
    Open();
    Write("ATH\r");
    PortClose(port);
    port = nullptr;
    EXPECT_EQ(m.AsFoundReport(), "");
    EXPECT_EQ(m.com1.mcr() & 0x01, 0) << "DTR dropped";
}

// The chip is found once, at the set-up: a 16550A runs its FIFOs at a
// trigger level of one byte, anything else as an 8250; the close leaves the
// FIFOs as they were found (the FCR that was there cannot be read back).
TEST_F(SerialTest, SetupFindsA16550AAndCloseLeavesItsFifosAsFound) {
    struct Case {
        const char* what;
        sim::UartKind kind;
        uint8_t foundFcr;  // written before the program runs
        uint8_t flags;
        bool fifoDuringRun;
    } const cases[] = {
        {"an 8250 or 16450", sim::UartKind::Ins8250, 0, 0, false},
        {"a 16550, its FIFO off", sim::UartKind::Ns16550, 0, 0, false},
        {"a 16550, its FIFO left on", sim::UartKind::Ns16550, FCR_FIFO_ENABLE, kUartFifoFound,
         false},
        {"a 16550A", sim::UartKind::Ns16550A, 0, kUartFifo, true},
        {"a 16550A, its FIFOs left on at 14", sim::UartKind::Ns16550A,
         FCR_FIFO_ENABLE | FCR_TRIGGER_14, kUartFifo | kUartFifoFound, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine fresh;
        fresh.com1.kind = c.kind;
        OutByte(COM1_BASE + UART_FCR, c.foundFcr);
        fresh.MarkAsFound();
        SerialPort* p = PortOpen(1, 5000, 5000);
        ASSERT_NE(p, nullptr);
        PortSetup(p, BaudCode(9600), 8, 1, 0);
        EXPECT_EQ(p->uartFlags, c.flags);
        EXPECT_EQ(fresh.com1.FifoEnabled(), c.fifoDuringRun);
        EXPECT_EQ(fresh.com1.RxTriggerLevel(), 1);
        EXPECT_EQ(InByte(COM1_BASE + UART_IIR) & IIR_FIFO_MASK, c.fifoDuringRun ? 0xC0 : 0x00);
        PortClose(p);
        EXPECT_EQ(fresh.AsFoundReport(), "");
        EXPECT_EQ(fresh.com1.FifoEnabled(), c.foundFcr != 0);
    }
}

// With interrupts on time each byte raises its own interrupt as it comes,
// with either chip. Up to a character time and a half late, an 8250 loses
// bytes, flagged as overruns; a 16550A's FIFO keeps them all.
TEST(SerialFifo, EachByteInterruptsAndALateInterruptLosesNoneWithA16550A) {
    for (sim::UartKind kind : {sim::UartKind::Ins8250, sim::UartKind::Ns16550A}) {
        const bool fifo = kind == sim::UartKind::Ns16550A;
        SCOPED_TRACE(fifo ? "16550A" : "8250");
        Machine m;
        m.com1.kind = kind;
        SerialPort* p = PortOpen(1, 5000, 5000);
        PortSetup(p, BaudCode(9600), 8, 1, 0);
        const uint64_t charTime = m.com1.CharCycles();
        m.AdvanceBy(charTime);
        const uint64_t irqsBefore = m.IrqsDelivered(4);
        m.com1.InjectReceived(std::string(20, 'a'));
        for (int k = 1; k <= 20; k++) {
            m.AdvanceBy(charTime);
            EXPECT_EQ(PortRxCount(p), k) << "read within its character time";
        }
        EXPECT_EQ(m.IrqsDelivered(4) - irqsBefore, 20u);

        m.SetIrqLatency(charTime * 3 / 2, 3);
        m.com1.InjectReceived(std::string(500, 'x'));
        m.AdvanceBy(510 * charTime);
        m.SetIrqLatency(0, 0);
        m.AdvanceBy(charTime);
        if (fifo) {
            EXPECT_EQ(PortRxCount(p), 520);
            EXPECT_EQ(p->lineErrors[kLineOverrun], 0);
        } else {
            EXPECT_LT(PortRxCount(p), 500);
            EXPECT_GT(p->lineErrors[kLineOverrun], 20);
        }
        PortClose(p);
        EXPECT_EQ(m.AsFoundReport(), "");
    }
}

TEST_F(SerialTest, PortAssignmentFollowsTheBiosAddress) {
    m.SetComBase(1, 0x2F8);
    SerialPort* p = PortOpen(1, 5000, 5000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->base, 0x2F8);
    EXPECT_EQ(p->handlerSlot, 1);
    EXPECT_EQ(p->vector, 0x0B);
    EXPECT_EQ(p->enableMask, 0xF7);
    PortSetup(p, 3, 8, 1, 0);
    EXPECT_EQ(m.Vector(0x0B), sim::kIsrEntryAddress1);
    EXPECT_EQ(m.pic.imr & 0x08, 0);
    PortClose(p);
    EXPECT_EQ(m.AsFoundReport(), "");
}

TEST_F(SerialTest, NoPortAtTheBiosSlotGivesNullAndHoldsNothing) {
    for (uint16_t base : {0x000, 0x3E8, 0x2E8, 0xFFFF}) {
        m.SetComBase(2, base);
        EXPECT_EQ(PortOpen(2, 5000, 5000), nullptr) << base;
        EXPECT_EQ(m.LiveBlocks(), 0);
    }
}

TEST_F(SerialTest, OutOfMemoryEndsTheProgram) {
    for (int before : {0, 1, 2}) {
        Machine fresh;
        fresh.FailAllocationAfter(before);
        int status = fresh.Run([] {
            PortOpen(1, 5000, 5000);
            return 0;
        });
        EXPECT_EQ(status, 3);
        EXPECT_EQ(fresh.errors, "\nAbnormal program termination\n");
        EXPECT_EQ(fresh.console, "");
    }
}

TEST_F(SerialTest, RingCountsFromThePositions) {
    Open();
    struct Case {
        int in, out, count;
    } cases[] = {{0, 0, 0},        {4999, 0, 4999},    {0, 1, 4999},   {10, 4990, 20},
                 {4990, 10, 4980}, {2500, 2501, 4999}, {4999, 4999, 0}};
    for (const Case& c : cases) {
        port->rx.in = port->rx.start + c.in;
        port->rx.out = port->rx.start + c.out;
        EXPECT_EQ(PortRxCount(port), c.count) << c.in << " " << c.out;
    }
    port->rx.in = port->rx.out = port->rx.start;
}

TEST_F(SerialTest, ReadTakesWhatIsThereInOrderAcrossTheWrap) {
    Open();
    // Start near the end so that the bytes wrap.
    port->rx.in = port->rx.out = port->rx.end - 3;
    uint8_t buffer[16];
    EXPECT_EQ(PortRead(port, buffer, 16), 0);
    EXPECT_EQ(port->rx.out, port->rx.end - 3) << "an empty read moves nothing";

    m.com1.InjectReceived("0123456789");
    m.AdvanceBy(11 * CharTime());
    EXPECT_EQ(PortRxCount(port), 10);
    EXPECT_EQ(PortRead(port, buffer, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "0123");
    EXPECT_EQ(PortRead(port, buffer, 16), 6) << "n above the count gives the count";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "456789");
    EXPECT_EQ(PortRead(port, buffer, -1), 0);
}

TEST_F(SerialTest, FullReceiveRingDropsAndCountsWithoutTouchingWhatItHolds) {
    Open();
    std::string data = Pattern(6000);
    m.com1.InjectReceived(data);
    m.AdvanceBy(6010 * CharTime());
    EXPECT_EQ(PortRxCount(port), 4999);
    EXPECT_EQ(port->rxOverflow, 1001);
    EXPECT_EQ(ReadAll(), data.substr(0, 4999));
    EXPECT_EQ(m.com1.PeekLsr() & 0x02, 0) << "the handler kept up: no overrun in the UART";
}

TEST_F(SerialTest, FirstByteGoesOutAtOnceAndTheRestFromInterrupts) {
    Open();
    m.AdvanceBy(CharTime());
    uint64_t irqsBefore = m.IrqsDelivered(4);
    uint64_t start = m.Now();
    Write("X");
    EXPECT_EQ(PortTxCount(port), 1) << "in the holding register";
    m.AdvanceBy(m.com1.BitCycles());
    EXPECT_EQ(PortTxCount(port), 0) << "the idle UART took it into its shift register";
    m.AdvanceBy(2 * CharTime());
    ASSERT_EQ(m.com1.SentText(), "X");
    EXPECT_LE(m.com1.Sent()[0].time - start, CharTime() + CharTime() / 10);

    m.com1.ClearSent();
    Write("HELLO");
    m.AdvanceBy(7 * CharTime());
    EXPECT_EQ(m.com1.SentText(), "HELLO");
    EXPECT_GE(m.IrqsDelivered(4) - irqsBefore, 5u) << "one transmitter interrupt a byte";
    EXPECT_EQ(PortTxCount(port), 0);
}

TEST_F(SerialTest, LongWriteArrivesInOrderAndTheRingNeverOverfills) {
    Open();
    std::string data = Pattern(12000);
    Write(data);
    // PortWrite returns when the last chunk is in the ring.
    int16_t left = PortTxCount(port);
    EXPECT_LE(left, 4998);
    EXPECT_EQ(m.com1.Sent().size() + left + 1, data.size()) << "one byte in the shift register";
    m.AdvanceBy((left + 2) * CharTime());
    EXPECT_EQ(m.com1.SentText(), data);
}

TEST_F(SerialTest, WriteWaitsForTwelveBytesOfRoom) {
    Open();
    Write(Pattern(4998));
    EXPECT_GE(PortTxCount(port), 4989);
    uint64_t start = m.Now();
    int16_t before = PortTxCount(port);
    Write("z");
    EXPECT_LE(PortTxCount(port), 4989);
    EXPECT_GE(PortTxCount(port), 4988);
    // It waited for the UART to take the bytes above 4988.
    EXPECT_GE(m.Now() - start, static_cast<uint64_t>(before - 4988 - 1) * CharTime());
}

TEST_F(SerialTest, ReceiveAndTransmitTogetherKeepBothStreams) {
    Open();
    std::string out = Pattern(300), in = Pattern(400);
    m.com1.InjectReceived(in);
    Write(out);
    m.AdvanceBy(410 * CharTime());
    EXPECT_EQ(m.com1.SentText(), out);
    EXPECT_EQ(ReadAll(), in);
    EXPECT_EQ(port->rxOverflow, 0);
}

TEST_F(SerialTest, HandlerRecordsTheTickOfTheLastByteReceived) {
    Open();
    m.SetTickCount(1000);
    m.com1.InjectReceived("a");
    Write("b");
    m.AdvanceBy(3 * CharTime());
    EXPECT_GE(port->rxTime, 1000u);
    EXPECT_LE(port->rxTime, m.TickCount());
}

// The machine time of an instant of the last few seconds.
uint64_t MachineTimeOf(const Machine& m, Instant at) {
    return m.NextTickTime() - 65536 * (uint64_t{m.TickCount()} - at.ticks + 1) + at.cycles;
}

// Each asserted edge of the chosen input is counted and stamped within the
// handler's latency (0.1 ms); its falling edge and the other inputs are not.
TEST(SerialPulse, HandlerStampsTheAssertedEdgesOfThePulseLine) {
    struct Case {
        uint8_t line;
        bool dsr, cts, dcd;  // the line's level as the three inputs
    } cases[] = {{MSR_DCD, false, false, true},
                 {MSR_CTS, false, true, false},
                 {MSR_DSR, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.line));
        Machine machine;
        SerialPort* p = PortOpen(1, 64, 64);
        ASSERT_NE(p, nullptr);
        p->ppsLine = c.line;
        PortSetup(p, BaudCode(4800), 8, 1, 0);
        EXPECT_EQ(machine.com1.ier(), IER_ERBFI | IER_ETBEI | IER_EDSSI);
        Instant at;
        for (uint16_t n = 1; n <= 3; n++) {
            machine.AdvanceBy(sim::kCyclesPerSecond - 1000);
            // Another input's change is not the pulse.
            machine.com1.ForceModemLines(!c.dsr, !c.cts, !c.dcd, false);
            machine.AdvanceBy(1000);
            const uint64_t edge = machine.Now();
            machine.com1.ForceModemLines(true, true, true, false);
            machine.AdvanceBy(sim::kCyclesPerSecond / 10);
            machine.com1.ForceModemLines(false, false, false, false);
            machine.AdvanceBy(1000);
            EXPECT_EQ(PortLastPulse(p, &at), n);
            const int64_t late = int64_t(MachineTimeOf(machine, at)) - int64_t(edge);
            EXPECT_GE(late, 0);
            EXPECT_LT(late, int64_t(sim::kCyclesPerSecond / 10000)) << "within 0.1 ms";
            if (n == 1)
                printf("pulse stamped %.3f ms after its edge\n",
                       double(late) * 1000 / sim::kCyclesPerSecond);
        }
        PortClose(p);
        EXPECT_EQ(machine.com1.ier(), 0);
        EXPECT_EQ(machine.AsFoundReport(), "");
    }
}

// Without a pulse line the modem-status interrupt stays off.
TEST_F(SerialTest, NoPulseLineNoModemStatusInterrupt) {
    Open();
    EXPECT_EQ(m.com1.ier(), IER_ERBFI | IER_ETBEI);
    m.com1.ForceModemLines(true, true, true, false);
    m.AdvanceBy(1000);
    Instant at;
    EXPECT_EQ(PortLastPulse(port, &at), 0);
}

// The transmitter interrupt is made to arrive at every delivery point of a
// write in turn, over a range of divisors: how soon an idle UART takes a
// byte from its holding register decides whether a second write of the
// same byte replaces the first there or follows it onto the line (from
// divisor 2: at 115,200 bit/s a byte is out before the set-up below is
// done). Without the critical section in TxKick some of these send the new
// byte twice.
TEST(TxKick, NoInterleavingSendsAByteTwice) {
    for (uint16_t divisor = 2; divisor <= 128; divisor++) {
        for (uint64_t k = 0; k < 8; k++) {
            Machine m;
            SerialPort* port = PortOpen(1, 5000, 5000);
            PortSetup(port, BaudCode(1200), 8, 1, 0);
            OutByte(COM1_BASE + UART_LCR, LCR_DLAB | LCR_WLS);
            OutByte(COM1_BASE + UART_DLL, static_cast<uint8_t>(divisor));
            OutByte(COM1_BASE + UART_DLM, 0);
            OutByte(COM1_BASE + UART_LCR, LCR_WLS);
            const uint8_t ab[] = {'A', 'B'};
            PortWrite(port, ab, 2);
            // A moves to the shift register and its interrupt puts B in the
            // holding register; then hold the interrupt that B's own move
            // raises, which leaves out at B, the last byte of the ring.
            m.AdvanceBy(m.com1.BitCycles());
            ASSERT_EQ(port->tx.out, port->tx.start + 1) << "divisor " << divisor;
            m.HoldIrqsForPoints(UINT64_MAX);
            m.AdvanceBy(3 * m.com1.CharCycles());
            ASSERT_EQ(m.com1.SentText(), "AB");
            m.HoldIrqsForPoints(k);
            const uint8_t c = 'C';
            PortWrite(port, &c, 1);
            m.HoldIrqsForPoints(0);
            while (PortTxCount(port) != 0) CpuRelax();
            m.AdvanceBy(3 * m.com1.CharCycles());
            ASSERT_EQ(m.com1.SentText(), "ABC")
                << "divisor " << divisor << ", interrupt after " << k << " points";
            PortClose(port);
        }
    }
}

// The transmitter-empty interrupt that enabling the UART raises may be
// taken late, after the first write has published its byte. Whenever it
// comes, no byte may be skipped.
TEST(TxKick, ALateInterruptFromSetupLosesNoByte) {
    for (uint64_t k = 0; k < 16; k++) {
        Machine m;
        SerialPort* port = PortOpen(1, 5000, 5000);
        PortSetup(port, BaudCode(1200), 8, 1, 0);
        m.HoldIrqsForPoints(k);
        const uint8_t a = 'A', t = 'T';
        PortWrite(port, &a, 1);
        PortWrite(port, &t, 1);
        m.HoldIrqsForPoints(0);
        while (PortTxCount(port) != 0) CpuRelax();
        m.AdvanceBy(3 * m.com1.CharCycles());
        EXPECT_EQ(m.com1.SentText(), "AT") << "interrupt after " << k << " points";
        PortClose(port);
    }
}

}  // namespace

namespace {

// Every wait for the transmitter ends: when the port works, once the bytes
// have gone out at the line rate, whatever the format; when its interrupt
// never comes (wired to another IRQ, or no UART at the address), once the
// bytes pending have had their line time and a margin, with a message that
// names the port and its IRQ, and every later wait of the port gives up at
// once.
TEST(PortTxWait, LastsTheLineTimeOfWhatIsPendingAndAMargin) {
    struct Case {
        const char* what;
        int16_t speed, data, stop, parity;
        int irq;       // that COM1's UART raises
        bool present;  // a UART at 3F8h
        int pending;
        bool responds;
    } const cases[] = {
        {"300 bit/s, 12-bit characters, full ring", 1, 8, 2, 1, 4, true, 4998, true},
        {"1200 bit/s 8N1, full ring", 3, 8, 1, 0, 4, true, 4998, true},
        {"1200 bit/s 8N1, one byte", 3, 8, 1, 0, 4, true, 1, true},
        {"IRQ wired to 5, one byte", 3, 8, 1, 0, 5, true, 1, false},
        {"IRQ wired to 5, full ring", 3, 8, 1, 0, 5, true, 4998, false},
        {"IRQ wired to 5 at 300 bit/s", 1, 8, 2, 1, 5, true, 4998, false},
        {"no UART at 3F8h", 3, 8, 1, 0, 4, false, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        m.com1Irq = c.irq;
        m.com1.present = c.present;
        m.runTimeLimit = 600 * sim::kCyclesPerSecond;
        uint64_t waited = 0;
        int16_t again = 0;
        int status = m.Run([&] {
            SerialPort* port = PortOpen(1, 5000, 5000);
            PortSetup(port, c.speed, c.data, c.stop, c.parity);
            std::string data(static_cast<size_t>(c.pending), 'x');
            PortWrite(port, reinterpret_cast<const uint8_t*>(data.data()), c.pending);
            uint64_t start = m.Now();
            int16_t r = PortTxWait(port, 0, false);
            waited = m.Now() - start;
            // A later wait, and a write that needs room it cannot get.
            again = PortTxWait(port, 0, true);
            std::string more(4990, 'y');
            PortWrite(port, reinterpret_cast<const uint8_t*>(more.data()), 4990);
            PortClose(port);
            return r;
        });
        EXPECT_FALSE(m.timedOut);
        EXPECT_EQ(m.AsFoundReport(), "");
        // What the pending bytes need on the line in the format programmed,
        // and at 12 bits (the longest format) a byte.
        const double bit = double(sim::kCyclesPerSecond) * (0x300 >> c.speed) / 115200;
        const int bits = 1 + c.data + (c.parity != 0) + c.stop;
        const uint64_t lineTime = static_cast<uint64_t>(c.pending * bits * bit);
        const uint64_t longest = static_cast<uint64_t>(c.pending * 12 * bit);
        if (c.responds) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(again, 0);
            EXPECT_EQ(m.console, "");
            EXPECT_LE(waited, lineTime + m.com1.CharCycles());
        } else {
            EXPECT_EQ(status, -3);
            EXPECT_EQ(again, -3);
            EXPECT_EQ(m.console, "\nCOM1 (IRQ 4) does not respond\n") << "said once";
            EXPECT_GE(waited, lineTime + 18 * sim::kCyclesPerTick);
            // The longest format's time may be rounded up by 3%.
            EXPECT_LE(waited, longest + longest * 3 / 100 + 21 * sim::kCyclesPerTick);
        }
    }
}

// The port and IRQ named are those of the BIOS slot and the address it holds.
TEST(PortTxWait, NamesTheSlotAndTheIrqOfItsAddress) {
    struct Case {
        int16_t slot;
        uint16_t base;
        const char* message;
    } const cases[] = {
        {1, 0x3F8, "\nCOM1 (IRQ 4) does not respond\n"},
        {2, 0x2F8, "\nCOM2 (IRQ 3) does not respond\n"},
        {1, 0x2F8, "\nCOM1 (IRQ 3) does not respond\n"},
        {2, 0x3F8, "\nCOM2 (IRQ 4) does not respond\n"},
    };
    for (const Case& c : cases) {
        Machine m;
        m.com1Irq = 5;
        m.com2Irq = 7;
        m.SetComBase(c.slot, c.base);
        m.Run([&] {
            SerialPort* port = PortOpen(c.slot, 5000, 5000);
            PortSetup(port, BaudCode(1200), 8, 1, 0);
            PortWrite(port, reinterpret_cast<const uint8_t*>("AT"), 2);
            PortTxWait(port, 0, false);
            PortClose(port);
            return 0;
        });
        EXPECT_EQ(m.console, c.message);
        EXPECT_EQ(m.AsFoundReport(), "");
    }
}

}  // namespace
