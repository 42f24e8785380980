// The 8250 model, reached through port reads and writes as a program
// reaches it; the far side of the line through the UART's backdoors.
#include <gtest/gtest.h>

#include <random>

#include "platform/ports.h"
#include "platform/sim/machine.h"

namespace {

using namespace sim;

// DLAB is clear in this value, so writing it last also closes the divisor latch again.
constexpr uint8_t kLcr8N1 = 0x03;

// The helpers name no machine: port accesses go to the current one. A test that builds its own
// Machine therefore drives that one through the same In, Out and Program, and looks at its com1
// instead of uart_.
class Uart : public ::testing::Test {
protected:
    uint8_t In(uint8_t reg) { return InByte(static_cast<uint16_t>(COM1_BASE + reg)); }
    // A read that happens at `time` (a port read takes kCallCycles).
    uint8_t InAt(uint64_t time, uint8_t reg) {
        // The read itself costs kCallCycles, so the clock stops that much short of `time`, which
        // must lie at least that far ahead of now.
        Machine::Current().AdvanceTo(time - kCallCycles);
        return In(reg);
    }
    void Out(uint8_t reg, uint8_t value) { OutByte(static_cast<uint16_t>(COM1_BASE + reg), value); }
    // The latch shares offsets 0 and 1 with THR/RBR and IER, so DLAB goes on first and `lcr` goes
    // in last. An `lcr` with DLAB set would leave later THR and IER accesses in the latch. Divisor
    // 96 is written as 60h low, 00h high.
    void Program(uint16_t divisor, uint8_t lcr) {
        Out(UART_LCR, LCR_DLAB);
        Out(UART_DLL, static_cast<uint8_t>(divisor));
        Out(UART_DLM, static_cast<uint8_t>(divisor >> 8));
        Out(UART_LCR, lcr);
    }

    Machine machine_;
    // Bound to a member of machine_, so it has to be declared after it.
    Uart8250& uart_ = machine_.com1;
};

// Four causes are raised at once, then taken away one by one in the order line status, received
// data, THR empty, modem status. Each step reads the register that clears the cause just reported,
// which uncovers the next.
TEST_F(Uart, IirReportsCausesInPriorityOrderEachClearedByItsOwnRead) {
    Program(96, kLcr8N1);
    Out(UART_IER, IER_ERBFI | IER_ETBEI | IER_ELSI | IER_EDSSI);  // THR is empty: THRE at once
    // The last two arguments are DCD and RI. CTS and DSR rise here, which leaves their two deltas
    // as the modem status cause.
    uart_.ForceModemLines(true, true, false, false);
    uart_.InjectReceivedNow('A');
    // Both bytes are complete with no time passing and no read between them, hence the overrun.
    uart_.InjectReceivedNow('B');  // overruns 'A'

    EXPECT_EQ(IIR_LINE_STATUS, In(UART_IIR));
    EXPECT_EQ(IIR_LINE_STATUS, In(UART_IIR)) << "reading IIR does not clear a line status cause";
    EXPECT_EQ(LSR_DR | LSR_OE | LSR_THRE | LSR_TEMT, In(UART_LSR));
    EXPECT_EQ(IIR_RX_DATA, In(UART_IIR));
    EXPECT_EQ('B', In(UART_RBR));
    // The earlier IIR reads reported higher causes and so left THRE pending. Only a read that
    // reports THRE clears it, which makes this read a one-time event.
    EXPECT_EQ(IIR_THR_EMPTY, In(UART_IIR));
    EXPECT_EQ(IIR_MODEM_STATUS, In(UART_IIR)) << "the THRE report cleared THRE";
    EXPECT_EQ(MSR_CTS | MSR_DSR | MSR_DCTS | MSR_DDSR, In(UART_MSR));
    EXPECT_EQ(IIR_NO_INT, In(UART_IIR));
    EXPECT_EQ(LSR_THRE | LSR_TEMT, In(UART_LSR));
}

// A cause with its enable bit off stays pending in the chip and shows once the bit is set. The
// overrun is never reported here, since IER_ELSI stays off throughout.
TEST_F(Uart, DisabledCausesAreNotReported) {
    Program(96, kLcr8N1);
    uart_.ForceModemLines(true, true, true, false);
    uart_.InjectReceivedNow('A');
    uart_.InjectReceivedNow('B');
    Out(UART_IER, 0);
    EXPECT_EQ(IIR_NO_INT, In(UART_IIR));
    Out(UART_IER, IER_EDSSI);
    EXPECT_EQ(IIR_MODEM_STATUS, In(UART_IIR));
    // The modem status is still pending, as MSR was not read; received data outranks it.
    Out(UART_IER, IER_EDSSI | IER_ERBFI);
    EXPECT_EQ(IIR_RX_DATA, In(UART_IIR));
}

TEST_F(Uart, ThreComesFromEnablingOrFromTheShiftRegisterAndGoesWithAWriteOrItsReport) {
    Program(96, kLcr8N1);
    Out(UART_IER, 0);
    EXPECT_EQ(IIR_NO_INT, In(UART_IIR));
    Out(UART_IER, IER_ETBEI);
    EXPECT_EQ(IIR_THR_EMPTY, In(UART_IIR)) << "enabling ETBEI with THR empty";
    EXPECT_EQ(IIR_NO_INT, In(UART_IIR)) << "the report cleared it";
    Out(UART_IER, IER_ETBEI);
    EXPECT_EQ(IIR_NO_INT, In(UART_IIR)) << "ETBEI was already on: nothing new";

    // Only a change of ETBEI from off to on raises THRE again after its report, so the bit is
    // switched off first.
    Out(UART_IER, 0);
    Out(UART_IER, IER_ETBEI);
    Out(UART_THR, 'x');
    EXPECT_EQ(IIR_NO_INT, In(UART_IIR)) << "writing THR cleared it";
    // An idle transmitter takes the byte from THR within one bit time, which empties THR while the
    // character is still going out.
    machine_.AdvanceBy(uart_.BitCycles());
    EXPECT_EQ(IIR_THR_EMPTY, In(UART_IIR)) << "THR went into the shift register";
}

TEST_F(Uart, EnablingEtbeiWithThrFullWaitsForTheTransfer) {
    Program(96, kLcr8N1);
    Out(UART_THR, '1');
    machine_.AdvanceBy(uart_.BitCycles());  // '1' is shifting out
    Out(UART_THR, '2');                     // waits in THR
    Out(UART_IER, IER_ETBEI);
    EXPECT_EQ(IIR_NO_INT, In(UART_IIR));
    EXPECT_EQ(0, In(UART_LSR) & (LSR_THRE | LSR_TEMT));
    // '1' began shifting before this wait, so one character time sees it out and moves '2' up: THR
    // is empty, the transmitter is not.
    machine_.AdvanceBy(uart_.CharCycles());
    EXPECT_EQ(LSR_THRE, In(UART_LSR) & (LSR_THRE | LSR_TEMT)) << "'2' in the shift register";
    EXPECT_EQ(IIR_THR_EMPTY, In(UART_IIR));
    machine_.AdvanceBy(uart_.CharCycles());
    EXPECT_EQ(LSR_THRE | LSR_TEMT, In(UART_LSR));
    EXPECT_EQ("12", uart_.SentText());
}

// Each format is timed twice: the first byte within a tolerance, because it waits for the
// transmitter's clock, and the second exactly, because it follows straight on from the first.
TEST_F(Uart, BytesLeaveOneCharacterTimeApartAtTheProgrammedFormat) {
    struct Case {
        uint16_t divisor;
        uint8_t lcr;
        // For 1Ah that is 1 start, 7 data, 1 parity and 1 stop bit, 10 in all; for 04h, 1 + 5 +
        // 1.5 = 7.5. It is a double for the sake of that half bit.
        double bits;  // start + data + parity + stop
    } const cases[] = {
        {96, 0x03, 10},   // 1200 8N1
        {384, 0x1A, 10},  // 300 7E1
        {12, 0x07, 11},   // 9600 8N2
        {1, 0x0B, 11},    // 115200 8O1
        {3, 0x04, 7.5},   // 38400 5N1.5
        {0, 0x03, 10},    // divisor 0 counts as 65536
    };
    for (const Case& c : cases) {
        Machine machine;
        Uart8250& uart = machine.com1;
        Program(c.divisor, c.lcr);
        double divisor = c.divisor == 0 ? 65536 : c.divisor;
        // Bits times divisor over 115200 gives seconds: 10 x 96 / 115200 is 1/120 s at 1200 baud.
        // The 0.999 rounds a part of a cycle up to a whole one.
        uint64_t expected =
            static_cast<uint64_t>(c.bits * divisor * kCyclesPerSecond / 115200 + 0.999);
        uint64_t written = machine.Now();
        Out(UART_THR, 'a');
        // 'a' has to be in the shift register before 'b' is written, or 'b' would replace it in
        // THR.
        machine.AdvanceBy(uart.BitCycles());
        Out(UART_THR, 'b');  // waits in THR behind the first byte
        machine.AdvanceBy(3 * expected);
        ASSERT_EQ(2u, uart.Sent().size()) << c.divisor;
        uint64_t first = uart.Sent()[0].time - written;
        EXPECT_GE(first, expected) << c.divisor;
        // The slack is up to one bit time before the shift starts, plus the cycles of the port
        // write itself.
        EXPECT_LE(first, expected + uart.BitCycles() + kCallCycles) << c.divisor;
        EXPECT_EQ(expected, uart.Sent()[1].time - uart.Sent()[0].time) << c.divisor;
    }
}

TEST_F(Uart, ReceivedBytesArriveOneCharacterTimeApart) {
    Program(96, kLcr8N1);
    uint64_t character = uart_.CharCycles();
    uint64_t start = machine_.Now();
    // Queued at line speed, unlike InjectReceivedNow: 'a' is complete at start + character, 'b' at
    // start + 2 x character. Each is looked for one cycle early and then on the cycle.
    uart_.InjectReceived("ab");
    EXPECT_EQ(0, InAt(start + character - 1, UART_LSR) & LSR_DR);
    EXPECT_EQ(LSR_DR, InAt(start + character, UART_LSR) & LSR_DR);
    EXPECT_EQ('a', In(UART_RBR));
    EXPECT_EQ(0, InAt(start + 2 * character - 1, UART_LSR) & LSR_DR);
    // OE is in the mask to show that reading 'a' in time prevented an overrun.
    EXPECT_EQ(LSR_DR, InAt(start + 2 * character, UART_LSR) & (LSR_DR | LSR_OE));
    EXPECT_EQ('b', In(UART_RBR));
}

TEST_F(Uart, AByteArrivingBeforeTheLastIsReadOverrunsIt) {
    Program(96, kLcr8N1);
    Out(UART_IER, IER_ELSI | IER_ERBFI);
    uart_.InjectReceived("xyz");
    // All three bytes complete unread. The two overruns leave a single OE flag, which one LSR read
    // clears, while DR stays until RBR is read.
    machine_.AdvanceBy(3 * uart_.CharCycles());
    EXPECT_EQ(IIR_LINE_STATUS, In(UART_IIR));
    EXPECT_EQ(LSR_DR | LSR_OE | LSR_THRE | LSR_TEMT, In(UART_LSR));
    EXPECT_EQ(LSR_DR | LSR_THRE | LSR_TEMT, In(UART_LSR)) << "reading LSR cleared OE";
    EXPECT_EQ(IIR_RX_DATA, In(UART_IIR));
    EXPECT_EQ('z', In(UART_RBR)) << "the newest byte replaced the others";
    EXPECT_EQ(IIR_NO_INT, In(UART_IIR));
}

// Each MSR read clears the deltas, so every expected value holds the line levels plus only what
// changed since the read before.
TEST_F(Uart, ModemStatusDeltasAreSetByChangesAndClearedByReading) {
    uart_.ForceModemLines(true, true, true, true);
    EXPECT_EQ(MSR_DCD | MSR_RI | MSR_DSR | MSR_CTS | MSR_DDCD | MSR_DDSR | MSR_DCTS, In(UART_MSR))
        << "a rising ring indicator sets no delta";
    EXPECT_EQ(MSR_DCD | MSR_RI | MSR_DSR | MSR_CTS, In(UART_MSR));
    uart_.ForceModemLines(true, true, true, false);
    // TERI marks the trailing edge: the ring indicator sets it on going from on to off.
    EXPECT_EQ(MSR_DCD | MSR_DSR | MSR_CTS | MSR_TERI, In(UART_MSR));
    uart_.ForceModemLines(true, true, false, false);
    EXPECT_EQ(MSR_DSR | MSR_CTS | MSR_DDCD, In(UART_MSR));
    uart_.ForceModemLines(true, true, false, false);
    EXPECT_EQ(MSR_DSR | MSR_CTS, In(UART_MSR)) << "no change, no delta";
}

TEST_F(Uart, DlabSwitchesOffsetsZeroAndOneToTheDivisorLatch) {
    // Set before DLAB goes on, so that the later IER read can show the DLM write at the same
    // offset left it alone.
    Out(UART_IER, IER_ERBFI);
    Out(UART_LCR, LCR_DLAB | kLcr8N1);
    Out(UART_DLL, 0x60);
    Out(UART_DLM, 0x01);
    EXPECT_EQ(0x60, In(UART_DLL));
    EXPECT_EQ(0x01, In(UART_DLM));
    Out(UART_LCR, kLcr8N1);
    EXPECT_EQ(IER_ERBFI, In(UART_IER));
    EXPECT_EQ(0x0160, uart_.divisor());
    machine_.AdvanceBy(kCyclesPerTick);
    EXPECT_TRUE(uart_.Sent().empty()) << "the divisor write sent nothing";
}

TEST_F(Uart, ReservedBitsReadZeroAndTheScratchRegisterKeepsItsByte) {
    Out(UART_IER, 0xFF);
    EXPECT_EQ(0x0F, In(UART_IER));
    Out(UART_MCR, 0xE0);
    EXPECT_EQ(0x00, In(UART_MCR));
    Out(UART_FCR, 0xC7);  // a 16550's FIFO enable: an 8250 has none
    EXPECT_EQ(0x00, In(UART_IIR) & 0xF0);
    Out(UART_SCR, 0x5A);
    EXPECT_EQ(0x5A, In(UART_SCR));
}

TEST_F(Uart, NothingAnswersWhereNoUartIs) {
    // 3E8h is the customary base of COM3; a port nobody drives reads as all ones.
    EXPECT_EQ(0xFF, InByte(0x3E8 + UART_LSR));
    uart_.present = false;
    EXPECT_EQ(0xFF, In(UART_IIR));
    Out(UART_THR, 'x');
    machine_.AdvanceBy(kCyclesPerTick);
    EXPECT_TRUE(uart_.Sent().empty());
}

TEST_F(Uart, LoopbackReturnsBytesAndOutputsInsideTheChip) {
    Program(96, kLcr8N1);
    Out(UART_MCR, MCR_LOOP | MCR_DTR | MCR_OUT2);
    // In loopback DTR comes back as DSR and OUT2 as DCD. RTS and OUT1 are off, so CTS and RI read
    // 0. The mask drops the deltas.
    EXPECT_EQ(MSR_DSR | MSR_DCD, In(UART_MSR) & 0xF0);
    Out(UART_THR, 'q');
    machine_.AdvanceBy(2 * uart_.CharCycles());
    EXPECT_EQ(LSR_DR, In(UART_LSR) & LSR_DR);
    EXPECT_EQ('q', In(UART_RBR));
    EXPECT_TRUE(uart_.Sent().empty());
}

// Whatever a program does with the registers, they stay in states the chip
// can be in.
TEST_F(Uart, AnyAccessSequenceLeavesConsistentRegisters) {
    // The fixed seed makes a failing sequence repeatable.
    std::mt19937 random(1995);
    for (int i = 0; i < 200000; i++) {
        uint8_t reg = static_cast<uint8_t>(random() % 8);
        switch (random() % 6) {
        case 0: Out(reg, static_cast<uint8_t>(random())); break;
        case 1: uart_.InjectReceived(std::string(1, static_cast<char>(random()))); break;
        case 2:
            uart_.ForceModemLines(random() & 1, random() & 1, random() & 1, random() & 1);
            break;
        case 3: machine_.AdvanceBy(random() % 20000); break;
        // Takes 4 and 5, so about a third of the steps read a register and then check the state.
        default: {
            uint8_t v = In(reg);
            uint8_t lsr = uart_.PeekLsr();
            uint8_t iir = uart_.PeekIir();
            ASSERT_TRUE(iir == 0x01 || iir == 0x00 || iir == 0x02 || iir == 0x04 || iir == 0x06)
                << int(iir);
            ASSERT_EQ(0, lsr & 0x80);
            // The transmitter as a whole cannot be empty while THR still holds a byte, so TEMT
            // implies THRE.
            ASSERT_TRUE(!(lsr & LSR_TEMT) || (lsr & LSR_THRE)) << int(lsr);
            ASSERT_EQ(0, uart_.ier() & 0xF0);
            (void)v;
        }
        }
    }
}

// The far end of the line: it keeps what the UART sends and the changes of DTR and RTS, each with
// its time. Setting sendAt makes it answer once, with one byte and new modem lines; UINT64_MAX
// means nothing is planned. It must be attached before that moment comes, since the answer goes
// out through wire_.
class Recorder : public SerialDevice {
public:
    void Attach(SerialWire* wire) override { wire_ = wire; }
    void ReceivedFromPc(uint8_t byte, uint64_t now) override { got.push_back({byte, now}); }
    void ControlLines(bool dtr, bool rts, uint64_t now) override {
        lines.push_back({dtr, rts, now});
    }
    void Advance(uint64_t now) override {
        if (now >= sendAt && sendAt != UINT64_MAX) {
            // Cleared before sending, so the answer goes out once and NextEvent no longer names a
            // moment that has passed.
            sendAt = UINT64_MAX;
            wire_->SendToPc('!');
            wire_->SetModemLines(true, true, true, false);
        }
    }
    uint64_t NextEvent() const override { return sendAt; }

    struct Got {
        uint8_t byte;
        uint64_t time;
    };
    struct Lines {
        bool dtr, rts;
        uint64_t time;
    };
    std::vector<Got> got;
    std::vector<Lines> lines;
    uint64_t sendAt = UINT64_MAX;
    SerialWire* wire_ = nullptr;
};

TEST_F(Uart, AnAttachedDeviceSeesTheLineAndAnswersOnIt) {
    Recorder device;
    Program(96, kLcr8N1);
    machine_.AttachDevice(COM1_BASE, &device);
    ASSERT_EQ(1u, device.lines.size()) << "told the lines on attach";
    EXPECT_FALSE(device.lines[0].dtr);
    Out(UART_MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
    Out(UART_MCR, MCR_DTR | MCR_RTS);  // OUT2 only: no news for the device
    Out(UART_MCR, MCR_RTS);
    // The attach, both lines on, then DTR off: three entries, with none for the OUT2 change.
    ASSERT_EQ(3u, device.lines.size());
    EXPECT_TRUE(device.lines[1].dtr && device.lines[1].rts);
    EXPECT_TRUE(!device.lines[2].dtr && device.lines[2].rts);

    Out(UART_THR, 'T');
    machine_.AdvanceBy(2 * uart_.CharCycles());
    ASSERT_EQ(1u, device.got.size());
    EXPECT_EQ('T', device.got[0].byte);
    EXPECT_EQ(uart_.Sent()[0].time, device.got[0].time);

    device.sendAt = machine_.Now() + 1000;
    // Copied now, because Advance resets sendAt when it fires.
    uint64_t sent = device.sendAt;
    // The device's own moment is an event: a polling loop reaches it.
    while (!(In(UART_LSR) & LSR_DR)) CpuRelax();
    // '!' needs a full character time on the line after it is sent; the upper bound allows for the
    // polling reads that notice it.
    EXPECT_GE(machine_.Now(), sent + uart_.CharCycles());
    EXPECT_LE(machine_.Now(), sent + uart_.CharCycles() + 2 * kCallCycles);
    EXPECT_EQ('!', In(UART_RBR));
    EXPECT_EQ(MSR_DCD | MSR_DSR | MSR_CTS, In(UART_MSR) & 0xF0);
}

// ---- The 16550A and the 16550, from their data sheets.

// FCR bit 0 lights IIR bits 7:6 by the chip: the classic way to tell them.
TEST_F(Uart, FcrBitZeroShowsInIirBitsSevenAndSixByTheChip) {
    struct Case {
        const char* what;
        UartKind kind;
        uint8_t on;  // IIR with FCR 01h, nothing pending
    } const cases[] = {
        {"8250", UartKind::Ins8250, IIR_NO_INT},
        {"16550", UartKind::Ns16550, IIR_FIFO_16550 | IIR_NO_INT},
        {"16550A", UartKind::Ns16550A, IIR_FIFO_16550A | IIR_NO_INT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine machine;
        machine.com1.kind = c.kind;
        EXPECT_EQ(IIR_NO_INT, In(UART_IIR)) << "FIFOs off after reset";
        Out(UART_FCR, FCR_FIFO_ENABLE);
        // The 16550 sets only bit 7 of IIR, the 16550A both bits 7 and 6.
        EXPECT_EQ(c.on, In(UART_IIR));
        Out(UART_FCR, 0);
        EXPECT_EQ(IIR_NO_INT, In(UART_IIR));
    }
}

// A 16550 shows its FIFO's enable and goes on as a 16450: the newest byte
// replaces an unread one.
TEST_F(Uart, ASixteenFiftyFiftyRunsAsASixteenFourFiftyWithItsFifoOn) {
    uart_.kind = UartKind::Ns16550;
    Program(96, kLcr8N1);
    Out(UART_FCR, FCR_FIFO_ENABLE);
    uart_.InjectReceivedNow('a');
    uart_.InjectReceivedNow('b');
    EXPECT_EQ(LSR_DR | LSR_OE | LSR_THRE | LSR_TEMT, In(UART_LSR));
    EXPECT_EQ('b', In(UART_RBR));
    // A single read empties the receiver, so 'a' was not kept behind 'b'.
    EXPECT_EQ(0, In(UART_LSR) & LSR_DR);
}

// The receiver FIFO keeps 16 bytes in order; the 17th, complete while it
// is full, is lost and flags OE at once.
TEST_F(Uart, TheReceiverFifoHoldsSixteenBytesAndOverrunsOnTheSeventeenth) {
    uart_.kind = UartKind::Ns16550A;
    Program(96, kLcr8N1);
    Out(UART_FCR, FCR_FIFO_ENABLE);
    const std::string bytes = "ABCDEFGHIJKLMNOPQ";
    for (char b : bytes) uart_.InjectReceivedNow(static_cast<uint8_t>(b));
    EXPECT_EQ(LSR_DR | LSR_OE | LSR_THRE | LSR_TEMT, In(UART_LSR));
    std::string read;
    while (In(UART_LSR) & LSR_DR) read += static_cast<char>(In(UART_RBR));
    // 'A' to 'P' survive and 'Q' is lost. Here the newest byte goes, where an 8250 loses the older
    // one.
    EXPECT_EQ(bytes.substr(0, 16), read);
}

// Received data is reported from the trigger level on, until the FIFO
// drops below it.
TEST_F(Uart, ReceivedDataIsReportedAtTheTriggerLevel) {
    struct Case {
        uint8_t fcrBits;
        int level;
    } const cases[] = {
        {FCR_TRIGGER_1, 1}, {FCR_TRIGGER_4, 4}, {FCR_TRIGGER_8, 8}, {FCR_TRIGGER_14, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Machine machine;
        machine.com1.kind = UartKind::Ns16550A;
        Program(96, kLcr8N1);
        Out(UART_IER, IER_ERBFI);
        Out(UART_FCR, FCR_FIFO_ENABLE | c.fcrBits);
        EXPECT_EQ(c.level, machine.com1.RxTriggerLevel());
        // Stops one byte short of the level. For level 1 the loop does not run and the FIFO is
        // still empty.
        for (int k = 1; k < c.level; k++) machine.com1.InjectReceivedNow('x');
        EXPECT_EQ(IIR_FIFO_16550A | IIR_NO_INT, In(UART_IIR));
        EXPECT_FALSE(machine.com1.Intr());
        machine.com1.InjectReceivedNow('y');
        EXPECT_EQ(IIR_FIFO_16550A | IIR_RX_DATA, In(UART_IIR));
        // One byte out leaves level - 1, which withdraws the report though data may remain.
        In(UART_RBR);
        EXPECT_EQ(IIR_FIFO_16550A | IIR_NO_INT, In(UART_IIR)) << "below the level again";
    }
}

// Bytes below the trigger level, none in or out for four character times:
// the character timeout, cleared by a read, which starts the time anew.
TEST_F(Uart, BytesBelowTheTriggerLevelTimeOutAfterFourCharacterTimes) {
    uart_.kind = UartKind::Ns16550A;
    Program(96, kLcr8N1);
    Out(UART_IER, IER_ERBFI);
    Out(UART_FCR, FCR_FIFO_ENABLE | FCR_TRIGGER_8);
    const uint64_t character = uart_.CharCycles();
    const uint64_t start = machine_.Now();
    uart_.InjectReceived("ab");
    const uint64_t last = start + 2 * character;  // the stop bit of 'b' is in
    const uint8_t timeout = IIR_FIFO_16550A | IIR_TIMEOUT | IIR_RX_DATA;
    // The time runs from the last byte's arrival, not the first's. One call's cycles on either
    // side bracket the moment.
    EXPECT_EQ(IIR_FIFO_16550A | IIR_NO_INT, InAt(last + 4 * character - kCallCycles, UART_IIR));
    EXPECT_EQ(timeout, InAt(last + 4 * character + kCallCycles, UART_IIR));
    EXPECT_TRUE(uart_.Intr());
    // The moment the RBR read below takes effect, from which the next four character times count.
    const uint64_t read = machine_.Now() + kCallCycles;
    EXPECT_EQ('a', In(UART_RBR));
    EXPECT_EQ(IIR_FIFO_16550A | IIR_NO_INT, In(UART_IIR)) << "cleared by the read";
    EXPECT_EQ(IIR_FIFO_16550A | IIR_NO_INT, InAt(read + 4 * character - kCallCycles, UART_IIR));
    EXPECT_EQ(timeout, InAt(read + 4 * character + kCallCycles, UART_IIR));
    EXPECT_EQ('b', In(UART_RBR));
    machine_.AdvanceBy(10 * character);
    EXPECT_EQ(IIR_FIFO_16550A | IIR_NO_INT, In(UART_IIR)) << "an empty FIFO never times out";
}

// FCR's clear bits empty a FIFO but not its shift register, and only with
// bit 0 set; a change of bit 0 either way clears both.
TEST_F(Uart, FcrClearsTheFifosOnlyWithItsEnableBit) {
    uart_.kind = UartKind::Ns16550A;
    Program(96, kLcr8N1);
    Out(UART_FCR, FCR_FIFO_ENABLE);
    uart_.InjectReceivedNow('a');
    uart_.InjectReceivedNow('b');
    Out(UART_FCR, FCR_FIFO_ENABLE | FCR_TX_RESET);
    EXPECT_EQ(2u, uart_.RxHeld()) << "only the transmitter FIFO";
    Out(UART_FCR, FCR_FIFO_ENABLE | FCR_RX_RESET);
    EXPECT_EQ(0u, uart_.RxHeld());
    EXPECT_EQ(0, In(UART_LSR) & LSR_DR);

    Out(UART_THR, '1');  // into the shift register at the next 16x clock
    // Lets '1' leave the FIFO first; still in there, it would be cleared along with '2' and '3'.
    machine_.AdvanceBy(uart_.BitCycles());
    Out(UART_THR, '2');
    Out(UART_THR, '3');
    EXPECT_EQ(0, In(UART_LSR) & LSR_THRE);
    Out(UART_FCR, FCR_FIFO_ENABLE | FCR_TX_RESET);
    EXPECT_EQ(LSR_THRE, In(UART_LSR) & (LSR_THRE | LSR_TEMT)) << "the shift register still busy";
    // Time enough for three characters, so '2' and '3' would show up had they survived the clear.
    machine_.AdvanceBy(3 * uart_.CharCycles());
    EXPECT_EQ("1", uart_.SentText());

    uart_.InjectReceivedNow('c');
    Out(UART_FCR, 0);
    EXPECT_FALSE(uart_.FifoEnabled());
    EXPECT_EQ(0u, uart_.RxHeld()) << "leaving FIFO mode clears it";
    uart_.InjectReceivedNow('d');
    // Bit 0 is off before and after this write, so neither a mode change nor the clear bit empties
    // anything and 'd' stays.
    Out(UART_FCR, FCR_RX_RESET);
    EXPECT_EQ(1u, uart_.RxHeld()) << "without bit 0 nothing is programmed";
}

// With its FIFO the transmitter sends every byte written, back to back; an
// 8250's holding register keeps only the last one written before the idle
// transmitter takes it.
TEST_F(Uart, TheTransmitterFifoSendsEveryByteWrittenBackToBack) {
    for (UartKind kind : {UartKind::Ins8250, UartKind::Ns16550A}) {
        Machine machine;
        machine.com1.kind = kind;
        Program(96, kLcr8N1);
        Out(UART_FCR, FCR_FIFO_ENABLE);
        // The writes follow each other faster than the idle transmitter starts, so on the 8250
        // each replaces the one before and only 'O' is left.
        for (char c : std::string("HELLO")) Out(UART_THR, static_cast<uint8_t>(c));
        machine.AdvanceBy(7 * machine.com1.CharCycles());
        const bool fifo = kind == UartKind::Ns16550A;
        EXPECT_EQ(fifo ? "HELLO" : "O", machine.com1.SentText());
        const auto& sent = machine.com1.Sent();
        // The 8250 sent one byte, so there is no gap to check and the loop does not run.
        for (size_t k = 1; k < sent.size(); k++) {
            EXPECT_EQ(machine.com1.CharCycles(), sent[k].time - sent[k - 1].time);
        }
    }
}

}  // namespace
