// Every failure of the modem and the service, crossed with a key press,
// Ctrl-C and Ctrl-Break at each phase of the run. The phases are found in a
// run of the same scenario without a press, so each press lands where it is
// meant to whatever the scenario's timing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/dialstring.h"
#include "tests/support/testpc.h"

namespace {

using sim::DialOutcome;
using Modem = sim::HayesScenario;
using Service = sim::TimeServiceOptions;

struct Scenario {
    const char* name;
    std::function<void(Modem&, Service&)> arrange;
};

const Scenario kScenarios[] = {
    {"typical", [](Modem&, Service&) {}},
    {"busy", [](Modem& m, Service&) { m.outcome = DialOutcome::Busy; }},
    {"no carrier", [](Modem& m, Service&) { m.outcome = DialOutcome::NoCarrier; }},
    {"no dial tone", [](Modem& m, Service&) { m.outcome = DialOutcome::NoDialtone; }},
    {"modem error", [](Modem& m, Service&) { m.outcome = DialOutcome::Error; }},
    {"no answer", [](Modem& m, Service&) { m.outcome = DialOutcome::NoAnswer; }},
    {"no data set ready", [](Modem& m, Service&) { m.dsrNeverOn = true; }},
    {"carrier never rises", [](Modem& m, Service&) { m.carrierNeverRises = true; }},
    {"plain CONNECT", [](Modem& m, Service&) { m.connectSpeed = ""; }},
    {"no marker", [](Modem&, Service& s) { s.noMarker = true; }},
    {"marker now and then", [](Modem&, Service& s) { s.markerMissingEvery = 2; }},
    {"lines end in LF", [](Modem&, Service& s) { s.lfOnly = true; }},
    {"garbage", [](Modem&, Service& s) { s.garbageOnly = true; }},
    {"garbage between lines", [](Modem&, Service& s) { s.betweenLines = "\x80\xff\x00##\r\n"; }},
    {"extra after the marker", [](Modem&, Service& s) { s.afterMarker = "xyz"; }},
    {"marker glued to its line", [](Modem&, Service& s) { s.markerGlued = true; }},
    {"silence", [](Modem&, Service& s) { s.silent = true; }},
    {"drop mid-line", [](Modem&, Service& s) { s.dropAfterLines = 0; }},
    {"drop after two lines", [](Modem&, Service& s) { s.dropAfterLines = 2; }},
};

enum class Press { None, Key, CtrlC, CtrlBreak };
const char* Name(Press p) {
    switch (p) {
    case Press::None: return "nothing";
    case Press::Key: return "a key";
    case Press::CtrlC: return "Ctrl-C";
    case Press::CtrlBreak: return "Ctrl-Break";
    }
    return "";
}

enum class Phase { DialString, Answer, CarrierPause, Reception, AtTheMark, HangUp };
const char* Name(Phase p) {
    switch (p) {
    case Phase::DialString: return "dial string";
    case Phase::Answer: return "answer";
    case Phase::CarrierPause: return "carrier pause";
    case Phase::Reception: return "reception";
    case Phase::AtTheMark: return "at the mark";
    case Phase::HangUp: return "hang-up";
    }
    return "";
}

struct Outcome {
    int status;
    std::string console;
    std::string heard;  // by the modem
};

struct Cell {
    std::unique_ptr<TestPc> pc;
    Outcome outcome;
};

Cell RunCell(const Scenario& s, Press press, uint64_t at) {
    Modem modem;
    Service service = TestPc::TypicalService();
    s.arrange(modem, service);
    Cell cell;
    cell.pc = std::make_unique<TestPc>(modem, service);
    sim::Machine& m = cell.pc->machine;
    if (press == Press::Key) m.PressKeyAt(at, 'x');
    if (press == Press::CtrlC) m.PressCtrlCAt(at);
    if (press == Press::CtrlBreak) m.PressCtrlBreakAt(at);
    cell.outcome.status = cell.pc->Run();
    cell.outcome.console = m.console;
    cell.outcome.heard = cell.pc->ModemHeard();
    return cell;
}

// When each phase is under way in an undisturbed run; 0 for a phase the
// scenario never reaches.
struct Timeline {
    uint64_t at[6] = {};
};

Timeline PhasesOf(const TestPc& pc) {
    Timeline t;
    const auto& fromPc = pc.modem.fromPc;
    const auto& toPc = pc.modem.toPc;
    if (fromPc.empty()) return t;
    const uint64_t second = sim::kCyclesPerSecond;
    size_t dialBytes = 0;
    while (dialBytes < fromPc.size() && dialBytes < kDialCommand.size() &&
           fromPc[dialBytes].value == static_cast<uint8_t>(kDialCommand[dialBytes])) {
        dialBytes++;
    }
    if (dialBytes == kDialCommand.size()) {
        uint64_t dialled = fromPc[dialBytes - 1].at;
        t.at[int(Phase::DialString)] = (fromPc[0].at + dialled) / 2;
        // The wait for the answer starts after the dial string's last pause
        // of 6 ticks; the answer is the first byte after the modem's echo.
        uint64_t waitFrom = dialled + 8 * sim::kCyclesPerTick;
        if (toPc.size() > kDialCommand.size()) {
            uint64_t answer = toPc[kDialCommand.size()].at;
            if (answer > waitFrom) t.at[int(Phase::Answer)] = (waitFrom + answer) / 2;
        }
        if (pc.service.calls > 0) {
            uint64_t connected = pc.service.answeredAt;
            t.at[int(Phase::CarrierPause)] = connected + second / 2;
            t.at[int(Phase::Reception)] = connected + 3 * second / 2;
            // The program reads the marker's line feed within a few character
            // times of the asterisk; the setting follows at once. Without a
            // setting, the first marker in reception.
            sim::TimeMark mark;
            const bool set = pc.machine.dosTimeSets > 0;
            for (int n = 0; pc.service.Mark(n, &mark); n++) {
                const uint64_t read = mark.markerAt + 3 * pc.machine.com1.CharCycles();
                if (set ? read > pc.machine.dosTimeSetAt
                        : mark.markerAt > connected + 3 * second / 2) {
                    if (!set) t.at[int(Phase::AtTheMark)] = read;
                    break;
                }
                if (set) t.at[int(Phase::AtTheMark)] = read;
            }
        }
    }
    for (size_t i = dialBytes; i < fromPc.size(); i++) {
        if (fromPc[i].value == '+') {
            t.at[int(Phase::HangUp)] = fromPc[i].at + second / 5;
            break;
        }
    }
    return t;
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The words a run ends with: the clocks set, or why not. Every run says
// exactly one of them.
int Verdicts(const std::string& console) {
    int n = 0;
    for (const char* verdict :
         {"\nNow ", "\nNo Connection\n", "\nStopped by a key\n", "\nNo time mark received\n",
          "\nDataset Ready not asserted\n", "Could not initialize communications\n"}) {
        for (size_t at = console.find(verdict); at != std::string::npos;
             at = console.find(verdict, at + 1)) {
            n++;
        }
    }
    return n;
}

// What holds in every cell, pressed or not.
void CheckEndState(const Cell& cell, Press press) {
    const sim::Machine& m = cell.pc->machine;
    EXPECT_TRUE(cell.outcome.status == 0 || cell.outcome.status == 1) << cell.outcome.status;
    EXPECT_EQ(Contains(cell.outcome.console, "\nNow "), cell.outcome.status == 0);
    EXPECT_EQ(Verdicts(cell.outcome.console), 1) << cell.outcome.console;
    EXPECT_FALSE(m.terminatedByBreak);
    EXPECT_FALSE(m.timedOut);
    EXPECT_FALSE(m.crashed) << m.crashReason;
    EXPECT_FALSE(m.BreakTrapInstalled());
    EXPECT_EQ(m.AsFoundReport(), "");
    EXPECT_NE(cell.pc->modem.state(), sim::CallState::Online) << "the close drops DTR";
    EXPECT_NE(cell.pc->modem.state(), sim::CallState::Dialling);
    if (press == Press::Key) {
        EXPECT_EQ(m.KeysWaiting(), 1u) << "a key is never read";
    }
    if (press == Press::CtrlC) {
        EXPECT_EQ(m.KeysWaiting(), 0u) << "DOS took the ^C";
    }
}

TEST(FaultMatrix, EveryCellEndsCleanly) {
    const std::string kHangUp = "+++ATH\r";
    const std::string kHangUpEcho = "+++ATH\n";
    int cells = 0;
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.name);
        Cell base = RunCell(s, Press::None, 0);
        CheckEndState(base, Press::None);
        cells++;
        // Without a press the hang-up is always sent in full.
        EXPECT_TRUE(EndsWith(base.outcome.heard, kHangUp)) << base.outcome.heard;
        EXPECT_TRUE(EndsWith(base.outcome.console, kHangUpEcho));
        Timeline t = PhasesOf(*base.pc);

        for (Press press : {Press::Key, Press::CtrlC, Press::CtrlBreak}) {
            for (Phase phase : {Phase::DialString, Phase::Answer, Phase::CarrierPause,
                                Phase::Reception, Phase::AtTheMark, Phase::HangUp}) {
                uint64_t at = t.at[int(phase)];
                if (at == 0) continue;
                SCOPED_TRACE(std::string(Name(press)) + " during " + Name(phase));
                Cell cell = RunCell(s, press, at);
                CheckEndState(cell, press);
                cells++;
                const Outcome& o = cell.outcome;
                switch (phase) {
                case Phase::DialString:
                    // The dial string stops where the press is seen, which is
                    // said, and the hang-up ends at its first pause.
                    EXPECT_EQ(o.status, 1);
                    EXPECT_LT(o.heard.size(), kDialCommand.size());
                    EXPECT_EQ(o.heard, kDialCommand.substr(0, o.heard.size()));
                    EXPECT_FALSE(Contains(o.console, "Connection failed"));
                    EXPECT_TRUE(EndsWith(o.console, "\nStopped by a key\n"));
                    break;
                case Phase::Answer:
                    // Abandoned with the lone line feed and the word of it.
                    EXPECT_EQ(o.status, 1);
                    EXPECT_EQ(o.heard, kDialCommand);
                    EXPECT_FALSE(Contains(o.console, "Connected"));
                    EXPECT_TRUE(EndsWith(o.console, "\n\nStopped by a key\n"));
                    break;
                case Phase::CarrierPause:
                case Phase::Reception:
                case Phase::AtTheMark:
                    // Reception does not look at the keyboard; only the
                    // hang-up notices the press, and sends nothing.
                    EXPECT_EQ(o.status, base.outcome.status);
                    EXPECT_EQ(o.heard, kDialCommand);
                    break;
                case Phase::HangUp:
                    EXPECT_EQ(o.status, base.outcome.status);
                    EXPECT_EQ(o.heard, base.outcome.heard.substr(0, base.outcome.heard.size() - 4))
                        << "ATH is not sent";
                    break;
                }
            }
        }
    }
    // A missing port and memory running out: nothing to hang up or close.
    for (Press press : {Press::None, Press::Key, Press::CtrlC}) {
        SCOPED_TRACE(Name(press));
        {
            TestPc pc;
            pc.machine.SetComBase(1, 0);
            if (press == Press::Key) pc.machine.PressKeyAt(0, 'x');
            if (press == Press::CtrlC) pc.machine.PressCtrlCAt(0);
            EXPECT_EQ(pc.Run(), 1);
            EXPECT_TRUE(EndsWith(pc.machine.console,
                                 "\nCould not open com portCould not initialize communications\n"));
            EXPECT_EQ(pc.ModemHeard(), "");
            EXPECT_EQ(pc.machine.AsFoundReport(), "");
            cells++;
        }
        {
            TestPc pc;
            pc.machine.FailAllocationAfter(1);
            if (press == Press::Key) pc.machine.PressKeyAt(0, 'x');
            if (press == Press::CtrlC) pc.machine.PressCtrlCAt(0);
            EXPECT_EQ(pc.Run(), 3);
            EXPECT_EQ(pc.machine.errors, "\nAbnormal program termination\n");
            EXPECT_EQ(pc.ModemHeard(), "");
            cells++;
        }
    }
    RecordProperty("cells", cells);
    printf("fault matrix: %d cells\n", cells);
}

}  // namespace
