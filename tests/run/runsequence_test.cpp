// Every way a run can end, and the machine left as it was found on each.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/dialstring.h"
#include "tests/support/testpc.h"

namespace {

const std::string kBanner = "HoraLink - sets the PC clocks from a dial-up time service\n";
const std::string kHangUp = "+++ATH\r";
const std::string kHangUpEcho = "+++ATH\n";

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool Contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

struct Failure {
    const char* name;
    std::function<void(sim::HayesScenario&, sim::TimeServiceOptions&)> arrange;
    int status;
    const char* message;  // printed where the failure is found; with status 1
                          // the last words before the hang-up's echo
};

// The dialogue fails or reception takes no mark: the message, then the
// hang-up and the close, status 1 (carrier detect is only a warning).
TEST(RunSequence, EveryFailureStillHangsUpAndCloses) {
    using sim::DialOutcome;
    using Modem = sim::HayesScenario;
    using Service = sim::TimeServiceOptions;
    const Failure cases[] = {
        {"busy", [](Modem& m, Service&) { m.outcome = DialOutcome::Busy; }, 1,
         "\nConnection failed: BUSY\n\n\nNo Connection\n"},
        {"no carrier", [](Modem& m, Service&) { m.outcome = DialOutcome::NoCarrier; }, 1,
         "\nConnection failed: NO CARRIER\n\n\nNo Connection\n"},
        {"no dial tone", [](Modem& m, Service&) { m.outcome = DialOutcome::NoDialtone; }, 1,
         "\nConnection failed: NO DIALTONE\n\n\nNo Connection\n"},
        {"modem error", [](Modem& m, Service&) { m.outcome = DialOutcome::Error; }, 1,
         "\nConnection failed: ERROR\n\n\nNo Connection\n"},
        {"no answer", [](Modem& m, Service&) { m.outcome = DialOutcome::NoAnswer; }, 1,
         "\nConnection failed: TimeOut\n\n\nNo Connection\n"},
        {"no data set ready", [](Modem& m, Service&) { m.dsrNeverOn = true; }, 1,
         "Dialing\n\nDataset Ready not asserted\n"},
        {"carrier never rises", [](Modem& m, Service&) { m.carrierNeverRises = true; }, 0,
         "\n\nTimeout waiting for Carrier Detect\n"},
        {"no marker", [](Modem&, Service& s) { s.noMarker = true; }, 1,
         " UTC\r\n\nNo time mark received\n"},
        {"service silent", [](Modem&, Service& s) { s.silent = true; }, 1,
         "Carrier Detect\n 1200\r\n\nNo time mark received\n"},
        {"line drops", [](Modem&, Service& s) { s.dropAfterLines = 0; }, 1,
         "\r\nNO CARRIER\r\n\nNo time mark received\n"},
        {"only the first mark", [](Modem&, Service& s) { s.dropAfterLines = 1; }, 1,
         "50000 283 154459 UTC\r\n*\r\n50000 283 1\r\nNO CARRIER\r\n\nNo time mark received\n"},
    };
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.name);
        Modem modem;
        Service service = TestPc::TypicalService();
        c.arrange(modem, service);
        TestPc pc(modem, service);
        EXPECT_EQ(pc.Run(), c.status);
        const std::string& out = pc.machine.console;
        EXPECT_TRUE(Contains(out, c.message)) << out;
        if (c.status == 1) {
            EXPECT_TRUE(EndsWith(out, c.message + kHangUpEcho)) << out;
        }
        EXPECT_TRUE(EndsWith(out, kHangUpEcho)) << out;
        EXPECT_TRUE(EndsWith(pc.ModemHeard(), kHangUp));
        EXPECT_EQ(Contains(out, "\nNow "), c.status == 0);
        EXPECT_EQ(pc.machine.AsFoundReport(), "");
        EXPECT_EQ(pc.modem.state(), sim::CallState::Idle);
    }
}

TEST(RunSequence, NoAnswerGivesUpAfterThirtySeconds) {
    sim::HayesScenario modem;
    modem.outcome = sim::DialOutcome::NoAnswer;
    TestPc pc(modem);
    pc.Run();
    uint64_t sentAt = pc.modem.fromPc[kDialCommand.size() - 1].at;
    uint64_t hangUpAt = pc.modem.fromPc[kDialCommand.size()].at;  // its first "+"
    double waited = double(hangUpAt - sentAt) / sim::kCyclesPerTick;
    // The dial string's final 6-tick pause, the 540-tick limit, the hang-up's
    // first 6-tick pause: each wait of n ticks lasts more than n and at most n + 1.
    EXPECT_GT(waited, 6 + 540 + 6);
    EXPECT_LE(waited, 7 + 541 + 7);
}

TEST(RunSequence, NoPortAtTheChosenSlot) {
    for (int portNumber : {1, 2}) {
        TestPc pc;
        pc.machine.SetComBase(portNumber, 0);
        std::vector<std::string> args;
        if (portNumber == 2) {
            pc.WriteFile("COM2.CFG", ".ComPort 2\r\n");
            args.push_back("COM2.CFG");
        }
        EXPECT_EQ(pc.Run(args), 1);
        EXPECT_EQ(pc.machine.console,
                  kBanner + "\nCould not open com portCould not initialize communications\n");
        EXPECT_EQ(pc.ModemHeard(), "");
        EXPECT_EQ(pc.machine.AsFoundReport(), "");
    }
}

TEST(RunSequence, OutOfMemoryWhileOpeningThePort) {
    for (int before : {0, 1, 2}) {
        TestPc pc;
        pc.machine.FailAllocationAfter(before);
        EXPECT_EQ(pc.Run(), 3);
        EXPECT_EQ(pc.machine.errors, "\nAbnormal program termination\n");
        EXPECT_EQ(pc.machine.console, kBanner);
        EXPECT_EQ(pc.ModemHeard(), "");
    }
}

// A key, Ctrl-C or Ctrl-Break at each phase. The key is never read, so it
// also ends the hang-up string at its first wait; a break counts as a key.
TEST(RunSequence, KeysAndBreaksAtEveryPhase) {
    struct Phase {
        const char* name;
        double at;  // seconds of virtual time into the run
        int status;
        const char* heard;  // by the modem, all of it
    } phases[] = {
        {"dial string", 0.4, 1, nullptr},  // part of the command only
        {"answer", 4.0, 1, TEST_DIAL_COMMAND},
        {"carrier pause", 9.0, 0, TEST_DIAL_COMMAND},
        {"reception", 11.7, 0, TEST_DIAL_COMMAND},
        // Putting the clocks in phase takes a second or so, and looks at no key.
        {"clock setting", 12.8, 0, TEST_DIAL_COMMAND},
        {"hang-up", 13.8, 0, TEST_DIAL_COMMAND "+++"},
    };
    enum Press { Key, CtrlC, CtrlBreak };
    for (Press press : {Key, CtrlC, CtrlBreak}) {
        for (const Phase& p : phases) {
            SCOPED_TRACE(std::string(p.name) + (press == Key     ? " key"
                                                : press == CtrlC ? " Ctrl-C"
                                                                 : " Ctrl-Break"));
            TestPc pc;
            uint64_t at = static_cast<uint64_t>(p.at * sim::kCyclesPerSecond);
            if (press == Key) pc.machine.PressKeyAt(at, 'x');
            if (press == CtrlC) pc.machine.PressCtrlCAt(at);
            if (press == CtrlBreak) pc.machine.PressCtrlBreakAt(at);
            EXPECT_EQ(pc.Run(), p.status);
            EXPECT_FALSE(pc.machine.terminatedByBreak);
            std::string heard = pc.ModemHeard();
            if (p.heard != nullptr) {
                EXPECT_EQ(heard, p.heard);
            } else {
                EXPECT_LT(heard.size(), kDialCommand.size() - 1);
                EXPECT_EQ(heard, kDialCommand.substr(0, heard.size()));
            }
            EXPECT_EQ(Contains(pc.machine.console, "\nNow 10/10/1995 10:45:00\n"), p.status == 0);
            // Only a press that abandons the run says so.
            EXPECT_EQ(Contains(pc.machine.console, "\nStopped by a key\n"), p.status == 1);
            if (press == Key) {
                EXPECT_EQ(pc.machine.KeysWaiting(), 1u) << "the key is never read";
            }
            EXPECT_EQ(pc.machine.AsFoundReport(), "");
            EXPECT_FALSE(pc.machine.BreakTrapInstalled());
            // The close dropped DTR, which hangs the modem up (&D2).
            EXPECT_NE(pc.modem.state(), sim::CallState::Online);
        }
    }
}

}  // namespace
