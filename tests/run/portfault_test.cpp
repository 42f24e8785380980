// Whole runs on a port whose transmitter interrupt never reaches the
// program, and with standard input redirected: neither may hang the PC's
// AUTOEXEC.BAT, and neither may fail a run that should work.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/dialstring.h"
#include "tests/support/meddledat.h"
#include "tests/support/testpc.h"

namespace {

const std::string kBanner = "HoraLink - sets the PC clocks from a dial-up time service\n";

bool Contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

// When the modem got the first byte from the PC, and the first "+", in an
// undisturbed run.
struct Moments {
    uint64_t firstByte = 0;
    uint64_t firstPlus = 0;
};

Moments UndisturbedRun() {
    TestPc base;
    EXPECT_EQ(base.Run(), 0);
    Moments m;
    m.firstByte = base.modem.fromPc.at(0).at;
    for (const auto& b : base.modem.fromPc) {
        if (b.value == '+') {
            m.firstPlus = b.at;
            break;
        }
    }
    EXPECT_NE(m.firstPlus, 0u);
    return m;
}

// The dial string's first byte goes out from the transmitter start, the
// rest waits for an interrupt that never comes: about a second later the
// run says so, sends nothing more, closes the port and fails.
TEST(PortFault, PortThatDoesNotRespondEndsTheRunWithinItsBound) {
    struct Case {
        const char* what;
        std::function<void(TestPc&)> arrange;
        std::string heard;
        std::string message;
    };
    const Case cases[] = {
        {"COM1's interrupt wired to IRQ5", [](TestPc& pc) { pc.machine.com1Irq = 5; }, "A",
         "COM1 (IRQ 4) does not respond\n"},
        {"the BIOS lists COM1, no UART answers",
         [](TestPc& pc) { pc.machine.com1.present = false; }, "",
         "COM1 (IRQ 4) does not respond\n"},
        {"COM2 at 2F8h, its interrupt wired to IRQ7",
         [](TestPc& pc) {
             pc.WriteFile("HORALINK.CFG", ".ComPort 2\r\n");
             pc.machine.AttachDevice(COM2_BASE, &pc.modem);
             pc.machine.com2Irq = 7;
         },
         "A", "COM2 (IRQ 3) does not respond\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPc pc;
        c.arrange(pc);
        const uint64_t start = pc.machine.Now();
        EXPECT_EQ(pc.Run(), 1);
        EXPECT_EQ(pc.machine.console, kBanner + "Dialing\nA\n" + c.message);
        EXPECT_EQ(pc.ModemHeard(), c.heard);
        EXPECT_LT(pc.machine.Now() - start, 2 * sim::kCyclesPerSecond);
        EXPECT_FALSE(pc.machine.timedOut);
        EXPECT_EQ(pc.machine.dosTimeSets, 0);
        EXPECT_EQ(pc.machine.AsFoundReport(), "");
        EXPECT_FALSE(pc.machine.BreakTrapInstalled());
    }
}

// Something masks IRQ4 again once the program has unmasked it (a resident
// program that sets the interrupt controller up anew): the byte in the
// holding register never leaves the ring.
TEST(PortFault, IrqMaskedBehindTheProgramsBackEndsTheRunWithinItsBound) {
    const Moments moments = UndisturbedRun();
    TestPc pc;
    sim::MeddledAt meddled(&pc.modem, moments.firstByte - sim::kCyclesPerSecond / 1000,
                           [&] { pc.machine.pic.imr |= 0x10; });
    pc.machine.AttachDevice(COM1_BASE, &meddled);
    const uint64_t start = pc.machine.Now();
    EXPECT_EQ(pc.Run(), 1);
    EXPECT_EQ(pc.machine.console, kBanner + "Dialing\nAT\nCOM1 (IRQ 4) does not respond\n");
    EXPECT_EQ(pc.ModemHeard(), "AT");
    EXPECT_LT(pc.machine.Now() - start, 2 * sim::kCyclesPerSecond);
    EXPECT_EQ(pc.machine.AsFoundReport(), "");
}

// The port stops responding once the clocks are set: the hang-up ends at
// its bound with the message, and the status still says the clocks were
// set (batch files test it for exactly that).
TEST(PortFault, PortThatStopsRespondingAtTheHangUpKeepsTheClocksStatus) {
    const Moments moments = UndisturbedRun();
    TestPc pc;
    sim::MeddledAt meddled(&pc.modem, moments.firstPlus - sim::kCyclesPerSecond / 5,
                           [&] { pc.machine.com1Irq = 5; });
    pc.machine.AttachDevice(COM1_BASE, &meddled);
    EXPECT_EQ(pc.Run(), 0);
    const std::string& out = pc.machine.console;
    EXPECT_TRUE(Contains(out, "\nNow 10/10/1995 10:45:00\n+\nCOM1 (IRQ 4) does not respond\n"))
        << out;
    EXPECT_EQ(pc.ModemHeard(), kDialCommand + "+");
    EXPECT_EQ(pc.machine.dosTimeSets, 1);
    EXPECT_EQ(pc.machine.AsFoundReport(), "");
    EXPECT_NE(pc.modem.state(), sim::CallState::Online) << "the close drops DTR";
}

// With standard input redirected (< NUL, as schedulers and menus start
// programs) DOS reports a key on every status call: the run must look at
// the keyboard instead, and still notice a key or a break there.
TEST(RedirectedInput, RunSetsTheClocksAndKeysAndBreaksStillCount) {
    TestPc base;
    ASSERT_EQ(base.Run(), 0);
    const std::string& expected = base.machine.console;
    // While the modem's answer is awaited.
    const uint64_t answerWait =
        base.modem.fromPc[kDialCommand.size() - 1].at + sim::kCyclesPerSecond;

    enum class Press { None, Key, CtrlC, CtrlBreak };
    for (Press press : {Press::None, Press::Key, Press::CtrlC, Press::CtrlBreak}) {
        SCOPED_TRACE(static_cast<int>(press));
        TestPc pc;
        pc.machine.stdinRedirected = true;
        if (press == Press::Key) pc.machine.PressKeyAt(answerWait, 'x');
        if (press == Press::CtrlC) pc.machine.PressCtrlCAt(answerWait);
        if (press == Press::CtrlBreak) pc.machine.PressCtrlBreakAt(answerWait);
        int status = pc.Run();
        EXPECT_FALSE(pc.machine.terminatedByBreak);
        EXPECT_EQ(pc.machine.AsFoundReport(), "");
        EXPECT_FALSE(pc.machine.BreakTrapInstalled());
        if (press == Press::None) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(pc.machine.console.substr(0, expected.find("\nWas ")),
                      expected.substr(0, expected.find("\nWas ")));
            EXPECT_EQ(pc.ModemHeard(), kDialCommand + "+++ATH\r");
            EXPECT_EQ(pc.machine.dosTimeSets, 1);
            continue;
        }
        // Abandoned in the wait for the answer: the lone line feed, and the
        // key still waiting ends the hang-up at its first pause.
        EXPECT_EQ(status, 1);
        EXPECT_FALSE(Contains(pc.machine.console, "Connected"));
        EXPECT_FALSE(Contains(pc.machine.console, "Connection failed"));
        EXPECT_EQ(pc.ModemHeard(), kDialCommand);
        EXPECT_EQ(pc.machine.dosTimeSets, 0);
    }
}

}  // namespace
