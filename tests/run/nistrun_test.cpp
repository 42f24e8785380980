// Whole sessions against NIST's code and redialling, on the simulated PC.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/sim/delayedline.h"
#include "tests/support/testpc.h"

namespace {

constexpr uint64_t kSecond = sim::kCyclesPerSecond;
constexpr double kMs = kSecond / 1000.0;

sim::TimeServiceOptions Nist(sim::ServiceCode code = sim::ServiceCode::Nist) {
    sim::TimeServiceOptions o = TestPc::TypicalService();
    o.startUtc = sim::UtcSeconds(1995, 10, 10, 15, 45, 0);
    o.code = code;
    return o;
}

// A PC whose modem reaches the service through delays both ways.
struct NistPc {
    NistPc(const sim::TimeServiceOptions& options, const sim::LineDelays& delays,
           const sim::HayesScenario& scenario = sim::HayesScenario())
        : pc(scenario, options), line(&pc.service, delays) {
        pc.modem.SetRemoteService(&line);
    }

    // The service's mark whose second the DOS clock was set to (local time
    // at the built-in zone, UTC-5); null when none.
    const sim::TimeService::NistSent* MarkTaken() const {
        const sim::ClockTime set = sim::TimeFromTicks(pc.machine.dosTimeSetTicks);
        const int64_t second = (set.hour * 60 + set.minute) * 60 + set.second;
        for (const auto& s : pc.service.nistSent) {
            if (((s.utc - 5 * 3600) % 86400 + 86400) % 86400 == second) return &s;
        }
        return nullptr;
    }
    // The setting instant against the second the taken line states, in ms.
    double SetError(const sim::TimeService::NistSent& s) const {
        sim::TimeMark mark;
        for (int n = 0; pc.service.Mark(n, &mark); n++) {
            if (mark.utc == s.utc) {
                return (static_cast<double>(pc.machine.dosTimeSetAt) - mark.markerAt) / kMs;
            }
        }
        ADD_FAILURE() << "no mark for that second";
        return 1e9;
    }

    TestPc pc;
    sim::DelayedLine line;
};

sim::LineDelays Delays(double downMs, double upMs, double jitterMs = 0, uint32_t seed = 1) {
    sim::LineDelays d;
    d.toCaller = static_cast<uint64_t>(downMs * kMs);
    d.fromCaller = static_cast<uint64_t>(upMs * kMs);
    d.jitter = static_cast<uint64_t>(jitterMs * kMs);
    d.seed = seed;
    return d;
}

TEST(NistRun, ActsCallIsCalibratedByTheEchoAndSetAtTheHashMark) {
    NistPc n(Nist(), Delays(20, 20));
    EXPECT_EQ(n.pc.Run(), 0);
    const std::string& out = n.pc.machine.console;
    EXPECT_NE(out.find("Telephone Time Service\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" 00 0 +.0 045.0 UTC(NIST) *"), std::string::npos) << out;
    EXPECT_NE(out.find(" UTC(NIST) #"), std::string::npos) << out;
    EXPECT_NE(out.find("\nNow 10/10/1995 10:45:"), std::string::npos) << out;

    const auto* taken = n.MarkTaken();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->otm, '#');
    EXPECT_LT(std::fabs(n.SetError(*taken)), 2.0);
    printf("set error %.3f ms advance %d\n", n.SetError(*taken), n.pc.service.advanceTenths);
    // Every OTM read came back, and only OTMs: the dial command, the
    // echoes, the hang-up. Those that came while the clocks were being put
    // in phase were never read.
    const std::string heard = n.pc.ModemHeard();
    size_t otms = 0;
    for (const auto& sent : n.pc.service.nistSent) otms += sent.otmAt < n.pc.machine.dosTimeSetAt;
    EXPECT_EQ(n.pc.service.roundTrips.size(), otms);
    EXPECT_NE(heard.find("\r***#"), std::string::npos) << heard;
    EXPECT_EQ(n.pc.machine.AsFoundReport(), "");
}

struct CalibrationCase {
    double downMs, upMs, jitterMs;
};

// ACTS takes half the round trip for the one-way delay, so what is left is
// half the asymmetry and the jitter of the one OTM taken.
TEST(NistRun, CalibrationConvergesWithAsymmetricAndJitteryDelays) {
    const CalibrationCase cases[] = {
        {5, 5, 0},    {50, 50, 0},   {5, 50, 0},    {50, 5, 0},    {20, 30, 10},   {40, 10, 20},
        {10, 10, 25}, {300, 300, 0}, {150, 300, 0}, {300, 150, 0}, {250, 250, 10},
    };
    for (const CalibrationCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "down " << c.downMs << " ms, up " << c.upMs
                                        << " ms, jitter " << c.jitterMs << " ms");
        NistPc n(Nist(), Delays(c.downMs, c.upMs, c.jitterMs, 7));
        ASSERT_EQ(n.pc.Run(), 0) << n.pc.machine.console;
        ASSERT_TRUE(n.pc.service.calibrated);
        const double charMs = n.pc.machine.com1.CharCycles() / kMs;
        const double advanceMs = n.pc.service.advanceTenths / 10.0;
        const double oneWay = (c.downMs + c.upMs) / 2 + charMs;
        EXPECT_GE(advanceMs, oneWay - 0.1);
        EXPECT_LE(advanceMs, oneWay + c.jitterMs + 0.5);

        const auto* taken = n.MarkTaken();
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken->otm, '#');
        const double expected = (c.downMs - c.upMs) / 2;
        EXPECT_NEAR(n.SetError(*taken), expected, c.jitterMs + 1.0);
    }
}

// Over a long line the echo that completes the measure comes back after the
// next line went out: that line keeps the old advance and "*", and the first
// "#" line states the measured advance. Every OTM goes its line's advance
// early.
TEST(NistRun, EveryLineStatesTheAdvanceItsOtmIsSentWith) {
    NistPc n(Nist(), Delays(300, 300));
    ASSERT_EQ(n.pc.Run(), 0) << n.pc.machine.console;
    const std::string sent = n.pc.service.SentText();
    bool hashSeen = false;
    ASSERT_GE(n.pc.service.nistSent.size(), 5u);
    for (const auto& s : n.pc.service.nistSent) {
        SCOPED_TRACE(testing::Message() << "line of " << s.utc);
        char line[timeservice::kNistLineLength + 1];
        timeservice::FormatNistLine(s.utc, s.advanceTenths, false, line);
        EXPECT_NE(sent.find(std::string(line) + s.otm + "\r\n"), std::string::npos) << sent;
        sim::TimeMark mark{};
        for (int k = 0; n.pc.service.Mark(k, &mark) && mark.utc != s.utc; k++) {
        }
        ASSERT_EQ(mark.utc, s.utc);
        EXPECT_EQ(s.otmAt,
                  mark.markerAt - static_cast<uint64_t>(s.advanceTenths) * kSecond / 10000);
        if (s.otm == '#') {
            EXPECT_GT(s.advanceTenths, 3000) << "a \"#\" with an advance not measured";
            hashSeen = true;
        }
    }
    EXPECT_TRUE(hashSeen);
}

// What the user's clock holds: the DOS clock against true local time at its
// first timer edges after the run (each edge's tick count against the
// instant that count stands for), in ms. Read from outside the timer model.
std::vector<double> DosPhasesAfterRun(NistPc* n, int edges) {
    sim::TimeMark first;
    EXPECT_TRUE(n->pc.service.Mark(0, &first));
    const double midnightMs = ((first.utc - 5 * 3600) % 86400 + 86400) % 86400 * 1000.0;
    const double tickMs = 65536.0 * 1000.0 / kSecond;
    std::vector<double> phases;
    sim::Machine& m = n->pc.machine;
    for (int k = 0; k < edges; k++) {
        const uint64_t edge = m.NextTickTime();
        m.AdvanceTo(edge + sim::kCyclesPerTick / 2);
        const double truth = midnightMs + (static_cast<double>(edge) - first.markerAt) / kMs;
        phases.push_back(m.TickCount() * tickMs - truth);
    }
    return phases;
}

struct AsymmetryCase {
    const char* what;
    sim::WayDelay out, back;
    uint32_t seed;
};

// What no echo can see is half the difference of the delays out and back:
// the DOS clock keeps that and no more.
TEST(NistRun, DosClockIsOffByHalfTheAsymmetryAlone) {
    const uint64_t ms = static_cast<uint64_t>(kMs);
    std::vector<AsymmetryCase> cases = {
        {"5 out, 50 back", {5 * ms, 0, 0}, {50 * ms, 0, 0}, 1},
        {"50 out, 5 back", {50 * ms, 0, 0}, {5 * ms, 0, 0}, 1},
    };
    for (uint32_t seed = 1; seed <= 6; seed++)
        cases.push_back(
            {"drawn 10-100 each", {10 * ms, 100 * ms, 0}, {10 * ms, 100 * ms, 0}, seed});
    for (const AsymmetryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", seed " << c.seed);
        sim::LineDelays d;
        d.down = c.out;
        d.up = c.back;
        d.seed = c.seed;
        NistPc n(Nist(), d);
        ASSERT_EQ(n.pc.Run(), 0) << n.pc.machine.console;
        const uint64_t at = n.pc.machine.dosTimeSetAt;
        const double half =
            (static_cast<double>(n.line.DelayToCaller(at)) - n.line.DelayFromCaller(at)) / 2 / kMs;
        // The mark comes half the asymmetry late, so the clock is that much behind.
        for (double phase : DosPhasesAfterRun(&n, 4)) EXPECT_NEAR(phase, -half, 1.0);
    }
}

// A modem that buffers holds each character up to 20 ms: one "#" second
// alone is off by up to about 15 ms, the estimate over the seconds the
// reception limit leaves by a few. The clocks get the last second taken.
TEST(NistRun, JitterPerCharacterIsTakenOutOverTheHashSeconds) {
    for (uint32_t seed = 1; seed <= 8; seed++) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        NistPc n(Nist(), Delays(20, 20, 20, seed));
        ASSERT_EQ(n.pc.Run(), 0) << n.pc.machine.console;
        const auto* taken = n.MarkTaken();
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken->otm, '#');
        size_t hashes = 0;
        for (const auto& s : n.pc.service.nistSent) hashes += s.otm == '#' && s.utc <= taken->utc;
        EXPECT_GE(hashes, 12u) << "the estimate's seconds";
        for (double phase : DosPhasesAfterRun(&n, 4)) EXPECT_NEAR(phase, 0, 4.0);
        EXPECT_EQ(n.pc.machine.AsFoundReport(), "");
    }
}

// No echo reaches the service: it keeps its 45 ms and "*", and the program
// takes a "*" mark in the last two seconds of its 20.
TEST(NistRun, WithoutCalibrationTheLastGoodStarMarkCounts) {
    sim::TimeServiceOptions o = Nist();
    o.calibrate = false;
    NistPc n(o, Delays(30, 30));
    EXPECT_EQ(n.pc.Run(), 0);
    const auto* taken = n.MarkTaken();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->otm, '*');
    EXPECT_FALSE(n.pc.service.calibrated);
    const auto& sent = n.pc.service.nistSent;
    const size_t index = static_cast<size_t>(taken - sent.data());
    EXPECT_GE(index, 14u) << "taken before the limit's last two seconds";
    const double charMs = n.pc.machine.com1.CharCycles() / kMs;
    EXPECT_NEAR(n.SetError(*taken), 30 + charMs - 45, 1.0);
}

TEST(NistRun, DaytimeLineAloneSetsTheClock) {
    NistPc n(Nist(sim::ServiceCode::Daytime), Delays(10, 10));
    EXPECT_EQ(n.pc.Run(), 0);
    const std::string& out = n.pc.machine.console;
    EXPECT_NE(out.find("\n50000 95-10-10 15:45:00 00 0 0 045.0 UTC(NIST) *"), std::string::npos)
        << out;
    ASSERT_EQ(n.pc.service.nistSent.size(), 1u);
    const auto* taken = n.MarkTaken();
    ASSERT_NE(taken, nullptr);
    EXPECT_LT(std::fabs(n.SetError(*taken)), 50.0);
    EXPECT_EQ(n.pc.machine.AsFoundReport(), "");
}

// The daytime line comes as soon as the call is up, here while the dial
// still waits for a carrier that never rises (3 s): the seconds it waited
// in the ring are added, so the clock is right to the second.
TEST(NistRun, DaytimeLineReadLateCountsTheSecondsItWaited) {
    sim::HayesScenario modem;
    modem.carrierNeverRises = true;
    sim::TimeServiceOptions o = Nist(sim::ServiceCode::Daytime);
    o.phase = sim::kNistLead;
    NistPc n(o, Delays(10, 10), modem);
    EXPECT_EQ(n.pc.Run(), 0) << n.pc.machine.console;
    sim::TimeMark mark;
    ASSERT_TRUE(n.pc.service.Mark(0, &mark));
    const sim::Machine& m = n.pc.machine;
    ASSERT_EQ(m.dosTimeSets, 1);
    EXPECT_GT(m.dosTimeSetAt, mark.markerAt + 2 * kSecond) << "the line was read late";
    // The DOS clock's reading against the true local time at the setting.
    const double truthMs = ((mark.utc - 5 * 3600) % 86400 + 86400) % 86400 * 1000.0 +
                           (static_cast<double>(m.dosTimeSetAt) - mark.markerAt) / kMs;
    const double clockMs = m.dosTimeSetTicks * 65536.0 * 1000.0 / sim::kCyclesPerSecond;
    EXPECT_NEAR(clockMs, truthMs, 600.0);
}

// A daytime line that states a second the program cannot trust sets nothing.
TEST(NistRun, UnhealthyOrMismatchedDaytimeLineSetsNothing) {
    for (int64_t start :
         {sim::UtcSeconds(1979, 12, 31, 23, 59, 0), sim::UtcSeconds(2070, 1, 1, 0, 0, 0)}) {
        sim::TimeServiceOptions o = Nist(sim::ServiceCode::Daytime);
        o.startUtc = start;
        NistPc n(o, Delays(10, 10));
        EXPECT_EQ(n.pc.Run(), 1);
        EXPECT_EQ(n.pc.machine.dosTimeSets, 0);
        EXPECT_EQ(n.pc.machine.AsFoundReport(), "");
    }
}

// ---- Redialling.

struct RedialCase {
    const char* what;
    std::vector<sim::DialOutcome> outcomes;
    const char* redial;  // null: no .Redial line
    int status;
    int dials;
    std::vector<std::string> said;  // in order, each once
};

TEST(Redial, DialsAgainAfterAFailureUpToTheLimit) {
    using O = sim::DialOutcome;
    const RedialCase cases[] = {
        {"busy then connected", {O::Busy, O::Connect}, "1", 0, 2, {"\nRedialling 2\n"}},
        {"busy, no answer, connected",
         {O::Busy, O::NoAnswer, O::Connect},
         "5",
         0,
         3,
         {"\nRedialling 2\n", "\nRedialling 3\n"}},
        {"limit spent",
         {O::Busy, O::Busy, O::Busy},
         "2",
         1,
         3,
         {"\nRedialling 2\n", "\nRedialling 3\n"}},
        {"no key: dials once", {O::Busy, O::Connect}, nullptr, 1, 1, {}},
        {"0: dials once", {O::Busy, O::Connect}, "0", 1, 1, {}},
        {"negative: dials once", {O::Busy, O::Connect}, "-3", 1, 1, {}},
    };
    for (const RedialCase& c : cases) {
        SCOPED_TRACE(c.what);
        sim::HayesScenario s;
        s.outcomes = c.outcomes;
        TestPc pc(s);
        if (c.redial != nullptr)
            pc.WriteFile("HORALINK.CFG", std::string(".Redial ") + c.redial + "\r\n");
        EXPECT_EQ(pc.Run(), c.status);
        EXPECT_EQ(pc.modem.dials, c.dials);
        const std::string& out = pc.machine.console;
        size_t at = 0;
        for (const std::string& said : c.said) {
            size_t found = out.find(said, at);
            ASSERT_NE(found, std::string::npos) << said << " in " << out;
            at = found + said.size();
            EXPECT_EQ(out.find("Dialing\n", at), at) << "dials right after saying so";
        }
        EXPECT_EQ(out.find("Redialling", at), std::string::npos) << out;
        EXPECT_EQ(pc.machine.dosTimeSets, c.status == 0 ? 1 : 0);
        EXPECT_EQ(pc.machine.AsFoundReport(), "");
    }
}

// A service that never marks: the call is hung up and made again.
TEST(Redial, NoTimeMarkCallsAgain) {
    sim::TimeServiceOptions o = TestPc::TypicalService();
    o.noMarker = true;
    TestPc pc(sim::HayesScenario(), o);
    pc.WriteFile("HORALINK.CFG", ".Redial 1\r\n");
    EXPECT_EQ(pc.Run(), 1);
    EXPECT_EQ(pc.modem.dials, 2);
    EXPECT_EQ(pc.service.calls, 2);
    EXPECT_EQ(pc.modem.hangUps.size(), 2u);
    EXPECT_NE(pc.machine.console.find("\nRedialling 2\n"), std::string::npos);
}

// A key during the pause ends the run before the next dial.
TEST(Redial, KeyDuringThePauseEndsTheRun) {
    sim::HayesScenario s;
    s.outcome = sim::DialOutcome::Busy;
    TestPc pc(s);
    pc.WriteFile("HORALINK.CFG", ".Redial 3\r\n");
    // Busy comes about 4 s after the start; the pause follows the hang-up.
    pc.machine.PressKeyAt(8 * kSecond, 'x');
    EXPECT_EQ(pc.Run(), 1);
    EXPECT_EQ(pc.modem.dials, 1);
    EXPECT_EQ(pc.machine.console.find("Redialling"), std::string::npos);
    EXPECT_EQ(pc.machine.AsFoundReport(), "");
}

// The modem's answers to one attempt (its NO CARRIER after the hang-up,
// say) must not be taken for the answer to the next.
TEST(Redial, AnswersOfOneAttemptDoNotCountForTheNext) {
    sim::HayesScenario s;
    s.outcomes = {sim::DialOutcome::Busy, sim::DialOutcome::Connect};
    TestPc pc(s);
    pc.WriteFile("HORALINK.CFG", ".Redial 1\r\n.FailMsgs /OK/BUSY/\r\n");
    // The hang-up's OK would fail the second call if it were still waiting.
    EXPECT_EQ(pc.Run(), 0) << pc.machine.console;
    EXPECT_EQ(pc.modem.dials, 2);
}

}  // namespace
