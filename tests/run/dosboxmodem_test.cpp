// The DOSBox sessions of tests/dosbox on the simulated PC, with the modem in
// the emulator's mode: the console must have the shape DOSBox gives it
// (session_shape.h, which the DOSBox tests hold DOSBox to), and the exit
// status must be the same. Beyond what DOSBox lets a test see, the simulated
// PC also shows what the line did: with the emulator's escape rule "+++"
// and "ATH" reach a service that is still sending as data, and the call
// ends when the port closes and DTR drops.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/dosbox/session_shape.h"
#include "tests/support/testpc.h"

namespace {

using session::Far;
using sim::HangUpCause;

struct FarEnd {
    const char* name;
    Far far;
    std::function<void(sim::HayesScenario&, sim::TimeServiceOptions&)> arrange;
};
void PrintTo(const FarEnd& end, std::ostream* os) { *os << end.name; }

// The real service sends the line for the first second whose line can go
// out half a second ahead: that second begins between half a second and a
// second and a half after the connection, wherever the host's clock is.
const uint64_t kPhases[] = {
    sim::kCyclesPerSecond / 2,
    sim::kCyclesPerSecond * 3 / 4,
    sim::kCyclesPerSecond,
    sim::kCyclesPerSecond * 5 / 4,
    sim::kCyclesPerSecond * 3 / 2 - sim::kCyclesPerSecond / 100,
};

struct Result {
    int status;
    std::string console;
    session::Session session;
};

class DosboxModemTest : public ::testing::TestWithParam<FarEnd> {
protected:
    // One session at the given phase; the checks common to every far end.
    Result RunAt(uint64_t phase) {
        sim::HayesScenario modem = sim::DosboxModemScenario();
        sim::TimeServiceOptions service;
        service.phase = phase;
        GetParam().arrange(modem, service);
        pc_ = std::make_unique<TestPc>(modem, service);
        // DOSBox's DOS accepts a time without applying it, and its BIOS
        // ignores the calls that set the CMOS clock.
        pc_->machine.dosTimeSetting = sim::Machine::DosTimeSetting::Ignores;
        pc_->machine.cmos.ignoresSets = true;
        Result r;
        r.status = pc_->Run();
        r.console = pc_->machine.console;
        EXPECT_TRUE(session::IsSession(GetParam().far, r.console, r.status, &r.session));
        EXPECT_EQ(pc_->machine.AsFoundReport(), "");
        EXPECT_FALSE(pc_->machine.timedOut);
        return r;
    }

    std::unique_ptr<TestPc> pc_;
};

TEST_P(DosboxModemTest, ConsoleStatusAndLineAreThoseOfDosbox) {
    const Far far = GetParam().far;
    for (uint64_t phase : kPhases) {
        SCOPED_TRACE("first second " + std::to_string(phase * 1000 / sim::kCyclesPerSecond) +
                     " ms after the answer");
        Result r = RunAt(phase);
        TestPc& pc = *pc_;

        EXPECT_EQ(pc.ModemHeard(), session::kDialCommand + session::kHangUpCommand);
        // With the emulator's rule the escape is never taken while the far
        // end sends: what the PC sent during the call went to the service
        // as data, and the modem ran as commands only what came after.
        uint64_t callEnd = 0;  // no call: everything reached the commands
        if (far == Far::NothingListening) {
            EXPECT_TRUE(pc.modem.hangUps.empty());
            EXPECT_EQ(pc.service.calls, 0);
        } else {
            ASSERT_EQ(pc.modem.hangUps.size(), 1u);
            callEnd = pc.modem.hangUps[0].at;
            // A service that never closes is left by the DTR drop at the
            // close; one that closes mid-line ends the call itself, before
            // the hang-up when no mark was taken.
            const bool drops = far == Far::DropInFirstLine || far == Far::DropInSecondLine;
            EXPECT_EQ(pc.modem.hangUps[0].cause, drops ? HangUpCause::Remote : HangUpCause::Dtr);
        }
        std::string online;
        std::string offline;
        for (size_t i = session::kDialCommand.size(); i < pc.modem.fromPc.size(); i++) {
            const auto& b = pc.modem.fromPc[i];
            (b.at < callEnd ? online : offline) += static_cast<char>(b.value);
        }
        EXPECT_EQ(pc.service.ReceivedText(), online);
        if (r.session.now.empty() && far != Far::NoMarker && far != Far::Garbage) {
            EXPECT_EQ(online, "") << "the call outlived a reception that failed";
        }
        ASSERT_FALSE(pc.modem.commands.empty());
        EXPECT_EQ(pc.modem.commands.back().text == "ATH",
                  offline.find("ATH\r") != std::string::npos)
            << "last command " << pc.modem.commands.back().text << ", after the call " << offline;
        EXPECT_EQ(pc.modem.state(), sim::CallState::Idle);

        // The tick count put the DOS time right that DOS left alone, so
        // the DOS clock shows the mark; the CMOS clock keeps what it held.
        // Without a mark, the day before the service's stays.
        const sim::CalendarDate date = pc.machine.DosDateNow();
        if (r.session.now.empty()) {
            EXPECT_EQ(date.day, 9);
            EXPECT_EQ(pc.machine.cmos.dateSets + pc.machine.cmos.timeSets, 0);
            EXPECT_EQ(pc.machine.biosTickSets, 0);
        } else {
            EXPECT_EQ(pc.machine.biosTickSets, 1);
            EXPECT_EQ(r.session.was.substr(0, 10), "10/09/1995");
            EXPECT_EQ(date.year, 1995);
            EXPECT_EQ(date.month, 10);
            EXPECT_EQ(date.day, 10);
            const sim::ClockTime time = pc.machine.DosTimeNow();
            const int setSecond = std::stoi(r.session.now.substr(17, 2));
            EXPECT_EQ(time.hour, 10);
            EXPECT_EQ(time.minute, 45);
            EXPECT_GE(time.second, setSecond);
            EXPECT_LE(time.second, setSecond + 1) << "only the hang-up ran after the setting";
            EXPECT_EQ(pc.machine.cmos.date.dh, 0x01);
            EXPECT_EQ(pc.machine.cmos.date.dl, 0x01);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    FarEnds, DosboxModemTest,
    ::testing::Values(
        FarEnd{"NothingListening", Far::NothingListening,
               [](sim::HayesScenario& m, sim::TimeServiceOptions&) {
                   m.outcome = sim::DialOutcome::NoCarrier;
               }},
        FarEnd{"Lines", Far::Lines, [](sim::HayesScenario&, sim::TimeServiceOptions&) {}},
        FarEnd{"DropInFirstLine", Far::DropInFirstLine,
               [](sim::HayesScenario&, sim::TimeServiceOptions& s) { s.dropAfterLines = 0; }},
        FarEnd{"DropInSecondLine", Far::DropInSecondLine,
               [](sim::HayesScenario&, sim::TimeServiceOptions& s) { s.dropAfterLines = 1; }},
        FarEnd{"NoMarker", Far::NoMarker,
               [](sim::HayesScenario&, sim::TimeServiceOptions& s) { s.noMarker = true; }},
        FarEnd{"Garbage", Far::Garbage,
               [](sim::HayesScenario&, sim::TimeServiceOptions& s) { s.garbageOnly = true; }}),
    [](const ::testing::TestParamInfo<FarEnd>& info) { return std::string(info.param.name); });

// DOSBox's modem waits for the UART's receive register to be read before it
// hands over the next byte, so the NO CARRIER of the first call's hang-up
// waits, all but the CR that the next port set-up reads away, for the next
// program. That program reads it away unshown before it dials, and sets the
// clock.
TEST(DosboxModemTwoRuns, SecondRunDiscardsTheNoCarrierOfTheFirstsHangUp) {
    sim::TimeServiceOptions service;
    service.phase = sim::kCyclesPerSecond;
    TestPc pc(sim::DosboxModemScenario(), service);
    pc.machine.dosTimeSetting = sim::Machine::DosTimeSetting::Ignores;
    pc.machine.cmos.ignoresSets = true;
    ASSERT_EQ(pc.Run(), 0);
    const std::string first = pc.machine.console;
    pc.machine.console.clear();
    pc.machine.AdvanceBy(sim::kCyclesPerSecond);
    ASSERT_FALSE(pc.machine.com1.SentText().empty());
    const size_t heardBefore = pc.modem.fromPc.size();
    const int status = pc.Run();
    session::Session two;
    EXPECT_TRUE(session::IsSession(Far::Lines, pc.machine.console, status, &two));
    EXPECT_EQ(status, 0);
    // Nothing of the NO CARRIER: the second console is the first's up to
    // the clock lines.
    EXPECT_EQ(pc.machine.console.substr(0, pc.machine.console.find("\nWas ")),
              first.substr(0, first.find("\nWas ")));
    std::string heard;
    for (size_t i = heardBefore; i < pc.modem.fromPc.size(); i++) {
        heard += static_cast<char>(pc.modem.fromPc[i].value);
    }
    EXPECT_EQ(heard, session::kDialCommand + session::kHangUpCommand);
    EXPECT_EQ(pc.service.calls, 2);
    EXPECT_EQ(pc.machine.AsFoundReport(), "");
}

}  // namespace
