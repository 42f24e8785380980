// A connected call: data both ways, the escape, the ways a call ends, and
// the modem lines the PC sees throughout.
#include <gtest/gtest.h>

#include <string>

#include "platform/sim/timeservice.h"
#include "tests/hayes/bench.h"

namespace hayes_test {
namespace {

using sim::CallState;
using sim::HangUpCause;

// Drives a simulated modem through a Bench whose PC side types bytes and whose far end is a
// scripted service, with time counted in cycles. A test typically dials, lets the call come up,
// acts on it, then checks what the PC saw, what the service received and what the modem recorded.
// Take hands over what the PC has seen since the last Take, so an unread answer shows up in the
// next check. Connect depends on this constant to step past the answer, and a change to the dial's
// duration must be carried over here.
constexpr uint64_t kConnectAfter = Ms(6800);  // of the default dial in Bench::Dial

// Dials with the given setup and runs until the call is up; gives the time
// of the answer.
uint64_t Connect(Bench& bench, const std::string& setup = "") {
    // E0 keeps the echo out of what the PC sees, so later checks compare only the modem's answers
    // and the service's data. A setup such as "S12=3" is appended to the same command line.
    const uint64_t t0 = bench.Dial("ATE0S11=50" + setup + "\r");
    bench.RunUntil(t0 + kConnectAfter + 1);
    EXPECT_EQ(bench.Take(), "\r\nCONNECT 1200\r\n");
    EXPECT_EQ(bench.modem.state(), CallState::Online);
    return bench.service.answeredAt;
}

// "+++" with a second and more of silence around it.
void EscapeToCommands(Bench& bench) {
    // The pauses of 1100 ms exceed the guard time of one second in the factory profile (S12 of 50
    // fiftieths), and the 100 ms inside stay below it. With a longer S12 this helper would no
    // longer escape.
    bench.Type("+", Ms(1100));
    bench.Type("++", Ms(100));
    bench.RunFor(Ms(1100));
}

// One row types 'a', then three escape bytes at the given distances, then perhaps one more byte.
// The guard is compared only in rows where the escape is taken.
struct EscapeCase {
    const char* name;
    std::string setup;
    char escape;
    uint64_t before;  // silence from the last data byte to the first escape byte
    uint64_t gap1, gap2;
    uint64_t after;  // then a data byte this long after the third; 0: none
    uint64_t guard;  // when taken: how long after the third the OK comes
    bool taken;
};

// One second in cycles, so 3 * S / 2 is a second and a half.
const uint64_t S = C;
// The rows pin both edges of the guard time: silence before the first byte may equal it, but a gap
// between escape bytes must be shorter. S12=3 makes it 3/50 s, or 60 ms, so a gap of 100 ms is too
// slow and data after 50 ms spoils the escape. With S12=0 even gaps of a whole character time
// pass, so no limit applies between the bytes.
const EscapeCase kEscapes[] = {
    {"guard_times_kept", "", '+', 3 * S / 2, Ms(200), Ms(200), 0, S, true},
    {"silence_before_exactly_guard", "", '+', S, Ms(200), Ms(200), 0, S, true},
    {"silence_before_too_short", "", '+', Ms(900), Ms(200), Ms(200), 0, S, false},
    {"too_slow_between", "", '+', 3 * S / 2, Ms(1200), Ms(200), 0, S, false},
    {"between_exactly_guard", "", '+', 3 * S / 2, Ms(200), S, 0, S, false},
    {"data_inside_guard_after", "", '+', 3 * S / 2, Ms(200), Ms(200), Ms(500), S, false},
    {"data_after_guard_after", "", '+', 3 * S / 2, Ms(200), Ms(200), Ms(1500), S, true},
    {"program_guard", "S12=3", '+', Ms(330), kChar, kChar, 0, Ms(60), true},
    {"program_guard_too_slow_between", "S12=3", '+', Ms(330), Ms(100), kChar, 0, Ms(60), false},
    {"program_guard_data_after", "S12=3", '+', Ms(330), kChar, kChar, Ms(50), Ms(60), false},
    {"no_guard_time", "S12=0", '+', kChar, kChar, kChar, 0, 0, true},
    {"escape_disabled", "S2=200", '+', 3 * S / 2, Ms(200), Ms(200), 0, S, false},
    {"other_escape_character", "S2=45", '-', 3 * S / 2, Ms(200), Ms(200), 0, S, true},
    {"plus_not_escape_any_more", "S2=45", '+', 3 * S / 2, Ms(200), Ms(200), 0, S, false},
};

// Its name where gtest shows the parameter, not its bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, TakenOnlyWithItsGuardTimes) {
    const EscapeCase& c = GetParam();
    Bench bench;
    Connect(bench, c.setup);
    bench.Type("a");
    // Index of the next byte the modem will hand to the PC; if the escape is taken, that is the
    // first byte of the OK.
    const size_t handed = bench.modem.toPc.size();
    const std::string esc(1, c.escape);
    bench.Type(esc, c.before);
    bench.Type(esc, c.gap1);
    bench.Type(esc, c.gap2);
    // Arrival of the third escape byte, from which the guard time after the escape is counted.
    const uint64_t third = bench.wire.now;
    if (c.after != 0) bench.Type("x", c.after);
    // Longer than the largest guard time in the table, so an OK that should not come would have
    // come by now.
    bench.RunFor(3 * S);

    const std::string data = "a" + esc + esc + esc;
    if (c.taken) {
        EXPECT_EQ(bench.Take(), "\r\nOK\r\n");
        ASSERT_GT(bench.modem.toPc.size(), handed);
        EXPECT_EQ(bench.modem.toPc[handed].at, third + c.guard);
        EXPECT_EQ(bench.modem.state(), CallState::OnlineCommand);
        // The escape bytes went out as data; what came after is a command.
        EXPECT_EQ(bench.service.received, data);
    } else {
        EXPECT_EQ(bench.Take(), "");
        EXPECT_EQ(bench.modem.state(), CallState::Online);
        EXPECT_EQ(bench.service.received, data + (c.after != 0 ? "x" : ""));
    }
    // Taken or not, an escape leaves the call itself up.
    EXPECT_TRUE(bench.wire.Dcd());
    EXPECT_EQ(bench.service.hungUp, 0);
}

INSTANTIATE_TEST_SUITE_P(Hayes, Escape, ::testing::ValuesIn(kEscapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HayesOnline, DataFromThePcReachesTheServiceWithItsTimes) {
    Bench bench;
    Connect(bench);
    bench.Type("hello", 2 * kChar);
    EXPECT_EQ(bench.service.received, "hello");
    ASSERT_EQ(bench.service.receivedAt.size(), 5u);
    for (int i = 0; i < 5; i++) {
        // fromPc also holds the command bytes typed before the call, so the five data bytes are
        // its last five. Equal times mean the modem passes each byte on without delay.
        EXPECT_EQ(bench.service.receivedAt[i],
                  bench.modem.fromPc[bench.modem.fromPc.size() - 5 + i].at);
    }
    EXPECT_EQ(bench.Take(), "");  // no echo online
}

// The service hands over its burst at once, and the modem must feed it to the PC at line speed,
// keeping the rest queued on its own side.
TEST(HayesOnline, ServiceDataIsPacedByTheModem) {
    Bench bench;
    std::string burst;
    // Values 0 to 199 include NUL, control characters and bytes of 80h and above, so the data must
    // pass unchanged in all eight bits.
    for (int i = 0; i < 200; i++) burst.push_back(static_cast<char>(i));
    bench.service.script = {{S, burst, false}};
    const uint64_t answered = Connect(bench);
    const size_t handed = bench.wire.bytes.size();
    bench.RunUntil(answered + S);
    ASSERT_NE(bench.service.line, nullptr);
    // Two of the 200 bytes have already been taken from the queue, which matches the limit of two
    // pending on the wire checked below.
    EXPECT_EQ(bench.service.line->PendingToCaller(), 198u);
    // The 200 bytes need 200 character times; one more is spare.
    bench.RunFor(201 * kChar);
    EXPECT_EQ(bench.Take(), burst);
    EXPECT_EQ(bench.service.line->PendingToCaller(), 0u);
    EXPECT_LE(bench.wire.maxPending, 2u);
    const auto& b = bench.wire.bytes;
    EXPECT_EQ(b[handed].doneAt, answered + S + kChar);
    for (size_t i = handed + 1; i < b.size(); i++) {
        // Exactly one character time between neighbours: no gap in the stream and no byte ahead of
        // its turn.
        ASSERT_EQ(b[i].doneAt - b[i - 1].doneAt, kChar) << "byte " << i;
    }
}

TEST(HayesOnline, BackOnlineWithHeldDataAfterO) {
    Bench bench;
    // Four seconds after the answer falls after the escape, which takes under two and a half, and
    // inside the two seconds of waiting in command mode.
    bench.service.script = {{4 * S, "late", false}};
    Connect(bench);
    EscapeToCommands(bench);
    EXPECT_EQ(bench.Take(), "\r\nOK\r\n");
    bench.RunFor(2 * S);  // the service speaks while the PC gives commands
    EXPECT_EQ(bench.Take(), "");
    // Data arriving in command mode is neither shown nor lost: it stays queued on the line until
    // ATO.
    EXPECT_EQ(bench.service.line->PendingToCaller(), 4u);
    bench.Type("ATO\r");
    EXPECT_EQ(bench.Take(), "\r\nCONNECT 1200\r\nlate");
    EXPECT_EQ(bench.modem.state(), CallState::Online);
    bench.Type("more");
    // The escape bytes had gone out as data before the escape was recognised, while "ATO" stayed
    // with the modem.
    EXPECT_EQ(bench.service.received, "+++more");
}

TEST(HayesOnline, AthEndsTheCall) {
    Bench bench;
    Connect(bench);
    EscapeToCommands(bench);
    bench.Take();
    bench.Type("ATH\r");
    // Time of the carriage return. The hang-up must carry this same time at the modem and at the
    // service.
    const uint64_t at = bench.wire.now;
    EXPECT_EQ(bench.Take(), "\r\nOK\r\n");
    EXPECT_EQ(bench.modem.state(), CallState::Idle);
    EXPECT_FALSE(bench.wire.Dcd());
    EXPECT_EQ(bench.service.hungUp, 1);
    EXPECT_EQ(bench.service.hungUpAt, at);
    ASSERT_EQ(bench.modem.hangUps.size(), 1u);
    EXPECT_EQ(bench.modem.hangUps[0].cause, HangUpCause::Ath);
    EXPECT_EQ(bench.modem.hangUps[0].at, at);
    // With the call gone there is nothing to return to, so ATO answers NO CARRIER.
    bench.Type("ATO\r");
    EXPECT_EQ(bench.Take(), "\r\nNO CARRIER\r\n");
}

TEST(HayesOnline, ResetEndsTheCall) {
    Bench bench;
    Connect(bench);
    EscapeToCommands(bench);
    bench.Type("ATZ\r");
    // The first OK answers the escape, which was not read away here, and the second answers ATZ.
    EXPECT_EQ(bench.Take(), "\r\nOK\r\n\r\nOK\r\n");
    EXPECT_EQ(bench.modem.state(), CallState::Idle);
    ASSERT_EQ(bench.modem.hangUps.size(), 1u);
    EXPECT_EQ(bench.modem.hangUps[0].cause, HangUpCause::Reset);
    EXPECT_EQ(bench.service.hungUp, 1);
}

// The program's own strings: its dial line, then its hang-up string at
// 1200 bit/s with pauses of 6 ticks around "+++".
TEST(HayesOnline, ProgramsHangUpStringEndsTheCall) {
    Bench bench;
    bench.modem.ControlLines(true, true, 0);
    bench.service.script = {{S / 4, "50000 283 154500 UTC\r\n", false}, {S, "*\r\n", false}};
    // Echo is left on here, so the dial line itself comes back to the PC, and its carriage return
    // stands before the one that opens the CONNECT answer.
    bench.Type("ATQ0V1S11=50S12=3&C1&D2L1 DT 5551234\r");
    bench.RunFor(15 * S);
    EXPECT_EQ(bench.Take(),
              "ATQ0V1S11=50S12=3&C1&D2L1 DT 5551234\r\r\nCONNECT 1200\r\n"
              "50000 283 154500 UTC\r\n*\r\n");
    EXPECT_EQ(bench.modem.number, "5551234");
    const uint64_t tick = sim::kCyclesPerTick;
    bench.Type("+", 6 * tick);
    bench.Type("++");
    // S12=3 asks for 60 ms of silence and six ticks are about 330 ms, so the escape is complete
    // before the 'A' arrives and "ATH" is read as a command. That is why the OK precedes the
    // echoed "ATH" below.
    bench.Type("A", 6 * tick + kChar);
    bench.Type("TH\r");
    EXPECT_EQ(bench.Take(), "\r\nOK\r\nATH\r\r\nOK\r\n");
    EXPECT_EQ(bench.service.received, "+++");
    ASSERT_EQ(bench.modem.hangUps.size(), 1u);
    EXPECT_EQ(bench.modem.hangUps[0].cause, HangUpCause::Ath);
    // DTR falls when the call is already over, so neither a second hang-up nor a NO CARRIER may
    // follow.
    bench.modem.ControlLines(false, false, bench.wire.now);  // the port closes
    EXPECT_EQ(bench.Take(), "");
    EXPECT_EQ(bench.modem.hangUps.size(), 1u);
}

TEST(HayesOnline, RemoteDropGivesNoCarrierAfterItsData) {
    Bench bench;
    // The last field makes the service drop the line once its text is sent.
    bench.service.script = {{S, "abc", true}};
    const uint64_t answered = Connect(bench);
    bench.RunFor(2 * S);
    EXPECT_EQ(bench.Take(), "abc\r\nNO CARRIER\r\n");
    EXPECT_EQ(bench.modem.state(), CallState::Idle);
    EXPECT_FALSE(bench.wire.Dcd());
    ASSERT_EQ(bench.modem.hangUps.size(), 1u);
    EXPECT_EQ(bench.modem.hangUps[0].cause, HangUpCause::Remote);
    // The hang-up is dated to the moment of the drop, although the three bytes still need their
    // line time before NO CARRIER can follow them.
    EXPECT_EQ(bench.modem.hangUps[0].at, answered + S);
    // The service counts only hang-ups by the caller, and here it ended the call itself.
    EXPECT_EQ(bench.service.hungUp, 0);
    bench.Type("AT\r");  // back in command mode
    EXPECT_EQ(bench.Take(), "\r\nOK\r\n");
}

// The mode is the digit given to &D, and the rest is what a fall of DTR must lead to during a
// call.
struct DtrCase {
    const char* name;
    int mode;
    CallState state;
    std::string seen;
    bool hungUp;
};

const DtrCase kDtrDrops[] = {
    {"ignored_d0", 0, CallState::Online, "", false},
    {"command_mode_d1", 1, CallState::OnlineCommand, "\r\nOK\r\n", false},
    {"hang_up_d2", 2, CallState::Idle, "\r\nNO CARRIER\r\n", true},
    {"hang_up_and_reset_d3", 3, CallState::Idle, "\r\nNO CARRIER\r\n", true},
};

// Its name where gtest shows the parameter, not its bytes.
void PrintTo(const DtrCase& c, std::ostream* os) { *os << c.name; }

class DtrDrop : public ::testing::TestWithParam<DtrCase> {};

TEST_P(DtrDrop, WhileOnline) {
    const DtrCase& c = GetParam();
    Bench bench;
    // DTR must be up first, since it is the fall from on to off that the modem acts on.
    bench.modem.ControlLines(true, true, 0);
    Connect(bench, "&D" + std::to_string(c.mode));
    bench.RunFor(S);
    bench.modem.ControlLines(false, true, bench.wire.now);
    const uint64_t at = bench.wire.now;
    EXPECT_EQ(bench.Take(), c.seen);
    EXPECT_EQ(bench.modem.state(), c.state);
    EXPECT_EQ(bench.wire.Dcd(), !c.hungUp);
    EXPECT_EQ(bench.service.hungUp, c.hungUp ? 1 : 0);
    if (c.hungUp) {
        ASSERT_EQ(bench.modem.hangUps.size(), 1u);
        EXPECT_EQ(bench.modem.hangUps[0].cause, HangUpCause::Dtr);
        EXPECT_EQ(bench.modem.hangUps[0].at, at);
        EXPECT_EQ(bench.service.hungUpAt, at);
    } else {
        EXPECT_TRUE(bench.modem.hangUps.empty());
    }
    // &D3 also brings back the factory profile, echo included.
    EXPECT_EQ(bench.modem.profile().echo, c.mode == 3);
}

INSTANTIATE_TEST_SUITE_P(Hayes, DtrDrop, ::testing::ValuesIn(kDtrDrops),
                         [](const auto& info) { return std::string(info.param.name); });

// The drop comes one second into the dial, long before the answer at 6.8 s. Running on to 20 s
// shows that the abandoned dial does not connect later.
TEST(HayesDtr, DropAbandonsADial) {
    Bench bench;
    bench.modem.ControlLines(true, true, 0);
    const uint64_t t0 = bench.Dial();
    bench.RunUntil(t0 + S);
    bench.modem.ControlLines(false, true, bench.wire.now);
    EXPECT_EQ(bench.Take(), "\r\nNO CARRIER\r\n");
    bench.RunUntil(t0 + 20 * S);
    EXPECT_EQ(bench.Take(), "");
    EXPECT_EQ(bench.service.answers, 0);
}

// With no call and no dial under way, DTR falling or rising and RTS falling must produce no answer
// and no change of state.
TEST(HayesDtr, RisingAndIdleDropsDoNothing) {
    Bench bench;
    bench.modem.ControlLines(true, true, 0);
    bench.modem.ControlLines(false, true, 10);
    bench.modem.ControlLines(true, false, 20);
    EXPECT_EQ(bench.Take(), "");
    EXPECT_EQ(bench.modem.state(), CallState::Idle);
}

struct EmulatorEscapeCase {
    const char* name;
    uint64_t silence;  // from the service's last byte to the first '+'
    bool taken;
    std::string passed;  // what the service got of the "+++"
};

// Each '+' is judged on its own: those after the second of silence are held
// back and never sent, whether or not they make three.
const EmulatorEscapeCase kEmulatorEscapes[] = {
    {"service_just_spoke", Ms(500), false, "+++"},
    {"exactly_a_second", S, false, "+"},
    {"more_than_a_second", S + 1, true, ""},
};

// Its name where gtest shows the parameter, not its bytes.
void PrintTo(const EmulatorEscapeCase& c, std::ostream* os) { *os << c.name; }

class EmulatorEscape : public ::testing::TestWithParam<EmulatorEscapeCase> {};

// The emulator's modem measures silence from the service's last byte, and the silence must be
// longer than a second. In the row with exactly one second, the first '+' is not late enough and
// passes as data; the next two come one and two character times later and are held back, but two
// do not make an escape, so the service gets a single "+".
TEST_P(EmulatorEscape, NeedsASecondOfRemoteSilence) {
    const EmulatorEscapeCase& c = GetParam();
    Bench bench(sim::DosboxModemScenario());
    bench.service.script = {{S, "x", false}};
    bench.Type("ATE0DT1\r");
    // This scenario answers at once, so a single cycle is enough for the call to be up.
    bench.RunFor(1);
    const uint64_t answered = bench.service.answeredAt;
    bench.RunUntil(answered + S);
    // Clears the CONNECT and the service's byte, so the checks below see only what the escape
    // causes.
    bench.Take();
    // Back to back, with no guard time at all.
    bench.RunUntil(answered + S + c.silence - kChar);
    const size_t handed = bench.modem.toPc.size();
    // Each byte arrives one character time after the one before, which is why the run above
    // stopped that much early: the first '+' then lands exactly at the silence wanted.
    bench.Type("+++");
    const uint64_t third = bench.wire.now;
    bench.RunFor(S);
    if (c.taken) {
        EXPECT_EQ(bench.Take(), "\r\nOK\r\n");
        // The OK begins with the third '+' itself, without waiting for silence afterwards.
        EXPECT_EQ(bench.modem.toPc[handed].at, third);
        EXPECT_EQ(bench.modem.state(), CallState::OnlineCommand);
    } else {
        EXPECT_EQ(bench.Take(), "");
        EXPECT_EQ(bench.modem.state(), CallState::Online);
    }
    EXPECT_EQ(bench.service.received, c.passed);
}

INSTANTIATE_TEST_SUITE_P(Hayes, EmulatorEscape, ::testing::ValuesIn(kEmulatorEscapes),
                         [](const auto& info) { return std::string(info.param.name); });

// While the service speaks every half second the emulator's modem passes the
// hang-up string on as data; only the port closing ends the call.
TEST(HayesEmulator, HangUpStringPassesWhileTheServiceSpeaks) {
    Bench bench(sim::DosboxModemScenario());
    // Texts at every half second from 0.5 to 10 s after the answer. The hang-up string is through
    // after some four seconds, so the silence never reaches the second the escape needs.
    for (int i = 1; i <= 20; i++) bench.service.script.push_back({i * S / 2, "t", false});
    bench.modem.ControlLines(true, true, 0);
    bench.Type("ATE0DT1\r");
    bench.RunFor(3 * S);
    const uint64_t tick = sim::kCyclesPerTick;
    bench.Type("+", 6 * tick);
    bench.Type("++");
    bench.Type("A", 6 * tick + kChar);
    bench.Type("TH\r");
    bench.RunFor(9 * tick);
    EXPECT_EQ(bench.service.received, "+++ATH\r");
    EXPECT_EQ(bench.modem.state(), CallState::Online);
    bench.modem.ControlLines(false, true, bench.wire.now);
    const std::string seen = bench.Take();
    // The expected ending is 14 characters long; before it stand the CONNECT and the service's
    // texts, whose number does not matter here.
    EXPECT_EQ(seen.substr(seen.size() - 14), "\r\nNO CARRIER\r\n");
    ASSERT_EQ(bench.modem.hangUps.size(), 1u);
    EXPECT_EQ(bench.modem.hangUps[0].cause, HangUpCause::Dtr);
    EXPECT_EQ(bench.service.hungUp, 1);
}

TEST(HayesLines, FollowTheCarrierWithC1) {
    Bench bench;
    ASSERT_FALSE(bench.wire.lines.empty());
    // The first lines the modem reported, before any command was given.
    const FakeWire::Lines first = bench.wire.lines.front();
    EXPECT_TRUE(first.dsr);
    EXPECT_TRUE(first.cts);
    EXPECT_FALSE(first.dcd);
    EXPECT_FALSE(first.ri);
    Connect(bench);
    EXPECT_TRUE(bench.wire.Dcd());
    EscapeToCommands(bench);
    EXPECT_TRUE(bench.wire.Dcd());  // the call is kept
    bench.Type("ATH\r");
    EXPECT_FALSE(bench.wire.Dcd());
    // Checks every change recorded during the test, so even a brief drop of DSR or CTS, or a ring
    // signal on an outgoing call, would fail.
    for (const auto& l : bench.wire.lines) {
        EXPECT_TRUE(l.dsr && l.cts && !l.ri);
    }
}

// &C0 raises carrier detect with no call present and holds it through the hang-up. Going back to
// &C1 lowers it at once, because there is no carrier to report.
TEST(HayesLines, CarrierDetectAlwaysOnWithC0) {
    Bench bench;
    bench.Type("AT&C0\r");
    EXPECT_TRUE(bench.wire.Dcd());
    Connect(bench);
    EscapeToCommands(bench);
    bench.Type("ATH\r");
    EXPECT_TRUE(bench.wire.Dcd());
    bench.Type("AT&C1\r");
    EXPECT_FALSE(bench.wire.Dcd());
}

// Connect itself checks for the CONNECT answer and the online state, so this shows a call that
// works while carrier detect stays low.
TEST(HayesLines, CarrierThatNeverRises) {
    sim::HayesScenario s;
    s.carrierNeverRises = true;
    Bench bench(s);
    Connect(bench);
    EXPECT_FALSE(bench.wire.Dcd());
    EXPECT_FALSE(bench.modem.dcd());
}

TEST(HayesLines, DataSetReadyThatNeverComes) {
    sim::HayesScenario s;
    s.dsrNeverOn = true;
    Bench bench(s);
    ASSERT_FALSE(bench.wire.lines.empty());
    EXPECT_FALSE(bench.wire.lines.back().dsr);
    EXPECT_TRUE(bench.wire.lines.back().cts);
    Connect(bench);  // it still works otherwise
    EXPECT_FALSE(bench.wire.lines.back().dsr);
}

TEST(HayesLines, PoweredOffModemIsDeadAndSilent) {
    sim::HayesScenario s;
    s.poweredOff = true;
    Bench bench(s);
    ASSERT_FALSE(bench.wire.lines.empty());
    const FakeWire::Lines l = bench.wire.lines.back();
    EXPECT_FALSE(l.dsr || l.cts || l.dcd || l.ri);
    // On a working modem &C0 would raise carrier detect and DT1 would dial, so silence after this
    // line shows that neither is carried out.
    bench.Type("AT&C0DT1\r");
    bench.RunFor(60 * S);
    EXPECT_EQ(bench.Take(), "");
    // The bytes are still recorded as having come from the PC, though nothing acts on them.
    EXPECT_EQ(bench.modem.FromPcText(), "AT&C0DT1\r");
    EXPECT_EQ(bench.service.answers, 0);
}

// The modem against the project's time service: the service's bytes reach
// the PC whole and in order, behind the CONNECT.
TEST(HayesWithTimeService, ServiceLinesReachThePc) {
    Bench bench;
    sim::TimeService service;
    // Replaces the bench's own service, so Connect cannot be used here: it takes the time of the
    // answer from that one.
    bench.modem.SetRemoteService(&service);
    const uint64_t t0 = bench.Dial();
    bench.RunUntil(t0 + kConnectAfter + 5 * S);
    const std::string seen = bench.Take();
    ASSERT_EQ(service.calls, 1);
    // Makes sure the service really spoke; otherwise the comparison below would pass with a bare
    // CONNECT.
    ASSERT_GT(service.SentText().size(), 40u);
    EXPECT_EQ(seen, "\r\nCONNECT 1200\r\n" + service.SentText());
    EscapeToCommands(bench);
    bench.Type("ATH\r");
    EXPECT_TRUE(service.callerHungUp);
    EXPECT_EQ(service.ReceivedText(), "+++");
}

}  // namespace
}  // namespace hayes_test
