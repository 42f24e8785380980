// Whole runs across midnight, where the tick count wraps to 0: with the
// wrap in the middle of each wait of the run, the run must go exactly as
// it goes at any other time of day (the same console but for the "Was"
// line, the same bytes to the modem, the same hang-up, the same length).
// A deadline compared straight with the tick count ends such a wait at
// once (a wrapped deadline is below the count) or never (one that did not
// wrap is above it for ever).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/dialstring.h"
#include "tests/support/meddledat.h"
#include "tests/support/testpc.h"
#include "ticks/ticks.h"

namespace {

using Modem = sim::HayesScenario;
using Service = sim::TimeServiceOptions;
constexpr uint64_t kTick = sim::kCyclesPerTick;

// When things happened in a run, from its start.
struct Moments {
    uint64_t start = 0;
    uint64_t dialCommandMiddle = 0;
    uint64_t dialled = 0;    // the dial command's CR on the line
    uint64_t connected = 0;  // CONNECT's last letter at the PC
    uint64_t thirdPlus = 0;  // the escape's last "+" on the line
    uint64_t setAt = 0;      // the DOS clock set
    uint64_t end = 0;
};

struct Outcome {
    int status = 0;
    std::string console;  // without its "Was" line
    std::string heard;
    std::vector<sim::HangUpCause> hangUps;
    Moments at;
    uint32_t ticksBefore = 0, ticksAfter = 0;
};

std::string WithoutWasLine(std::string console) {
    size_t was = console.find("\nWas ");
    if (was != std::string::npos) console.erase(was, console.find('\n', was + 1) - was);
    return console;
}

struct Phase {
    const char* name;
    std::function<void(Modem&, Service&)> arrange;
    // Where the tick count wraps, from the undisturbed run's moments.
    std::function<uint64_t(const Moments&)> midnight;
    // The carrier rises this long after CONNECT (0: with it), without the
    // modem knowing: a slow carrier that the pause and the poll must wait for.
    uint64_t carrierLate;
};

// midnightAt 0: the run at the fixture's time of day. carrierAt: when the
// late carrier rises.
Outcome RunOnce(const Phase& p, uint64_t midnightAt, uint64_t carrierAt) {
    Modem modem;
    Service service = TestPc::TypicalService();
    p.arrange(modem, service);
    if (p.carrierLate != 0) modem.carrierNeverRises = true;
    TestPc pc(modem, service);
    pc.machine.runTimeLimit = 120 * sim::kCyclesPerSecond;
    Outcome o;
    o.at.start = pc.machine.Now();
    if (midnightAt != 0) {
        // The count wraps at the timer tick nearest `midnightAt`: the n-th
        // tick from now.
        uint64_t first = pc.machine.NextTickTime();
        uint64_t n = (midnightAt - first + kTick / 2) / kTick + 1;
        pc.machine.SetTickCount(static_cast<uint32_t>(kTicksPerDay - n));
    }
    sim::MeddledAt lateCarrier(&pc.modem, carrierAt,
                               [&] { pc.machine.com1.ForceModemLines(true, true, true, false); });
    // The count a little before and after the wrap, to be sure of it.
    sim::MeddledAt before(&lateCarrier, midnightAt == 0 ? UINT64_MAX : midnightAt - 2 * kTick,
                          [&] { o.ticksBefore = pc.machine.TickCount(); });
    sim::MeddledAt after(&before, midnightAt == 0 ? UINT64_MAX : midnightAt + 2 * kTick,
                         [&] { o.ticksAfter = pc.machine.TickCount(); });
    pc.machine.AttachDevice(COM1_BASE, &after);
    o.status = pc.Run();
    EXPECT_FALSE(pc.machine.timedOut) << "a wait did not end";
    EXPECT_EQ(pc.machine.AsFoundReport(), "");
    o.console = WithoutWasLine(pc.machine.console);
    o.heard = pc.ModemHeard();
    for (const auto& h : pc.modem.hangUps) o.hangUps.push_back(h.cause);
    const auto& fromPc = pc.modem.fromPc;
    if (fromPc.size() >= kDialCommand.size()) {
        o.at.dialCommandMiddle = fromPc[kDialCommand.size() / 2].at;
        o.at.dialled = fromPc[kDialCommand.size() - 1].at;
    }
    o.at.connected = pc.ConnectedAt();
    int pluses = 0;
    for (const auto& b : fromPc) {
        if (b.value == '+' && ++pluses == 3) o.at.thirdPlus = b.at;
    }
    o.at.setAt = pc.machine.dosTimeSets > 0 ? pc.machine.dosTimeSetAt : 0;
    o.at.end = pc.machine.Now();
    return o;
}

TEST(Midnight, EveryWaitOfTheRunHoldsAcrossTheWrap) {
    const auto none = [](Modem&, Service&) {};
    const Phase phases[] = {
        {"emptying the port before dialling", none,
         [](const Moments& m) { return m.start + 5 * kTick / 2; }, 0},
        {"dial command", none, [](const Moments& m) { return m.dialCommandMiddle; }, 0},
        {"wait for the answer", none,
         [](const Moments& m) { return (m.dialled + m.connected) / 2; }, 0},
        {"wait for an answer that never comes",
         [](Modem& m, Service&) { m.outcome = sim::DialOutcome::NoAnswer; },
         [](const Moments& m) { return m.dialled + 270 * kTick; }, 0},
        {"pause before carrier detect", none,
         [](const Moments& m) { return m.connected + 9 * kTick; }, 30 * kTick},
        {"wait for carrier detect", none, [](const Moments& m) { return m.connected + 24 * kTick; },
         30 * kTick},
        {"carrier detect that never comes", [](Modem& m, Service&) { m.carrierNeverRises = true; },
         [](const Moments& m) { return m.connected + 36 * kTick; }, 0},
        {"reception", none,
         [](const Moments& m) { return (m.connected + 20 * kTick + m.setAt) / 2; }, 0},
        {"reception without a marker", [](Modem&, Service& s) { s.noMarker = true; },
         [](const Moments& m) { return m.connected + 80 * kTick; }, 0},
    };
    for (const Phase& p : phases) {
        SCOPED_TRACE(p.name);
        uint64_t carrierAt = UINT64_MAX;
        if (p.carrierLate != 0) carrierAt = RunOnce(p, 0, UINT64_MAX).at.connected + p.carrierLate;
        Outcome day = RunOnce(p, 0, carrierAt);
        const uint64_t midnight = p.midnight(day.at);
        ASSERT_GT(midnight, day.at.start + 2 * kTick);
        Outcome night = RunOnce(p, midnight, carrierAt);
        EXPECT_GE(night.ticksBefore, kTicksPerDay - 3);
        EXPECT_LE(night.ticksAfter, 2u);
        EXPECT_EQ(night.status, day.status);
        EXPECT_EQ(night.console, day.console);
        EXPECT_EQ(night.heard, day.heard);
        EXPECT_EQ(night.hangUps, day.hangUps);
        EXPECT_NEAR(double(night.at.end - night.at.start), double(day.at.end - day.at.start),
                    2.0 * kTick);
    }
}

// The hang-up runs on the clock just set: set to a second before midnight,
// the wrap comes in the pause between the escape and ATH, which the modem
// needs to take the escape.
TEST(Midnight, HangUpRightAfterAClockSetJustBeforeMidnight) {
    struct Run {
        int status;
        std::string heard;
        std::vector<sim::HangUpCause> hangUps;
        uint64_t setToEnd;
        sim::CalendarDate date;
        uint32_t ticks;
        int setSecond;  // of the minute the clock was set to
    };
    auto run = [](int64_t startUtc) {
        Service service = TestPc::TypicalService();
        service.startUtc = startUtc;
        TestPc pc(Modem(), service);
        pc.machine.runTimeLimit = 120 * sim::kCyclesPerSecond;
        pc.WriteFile("HORALINK.CFG", ".HangUp \\9+++\\9\\9\\9ATH\\r\\9\r\n");
        Run r;
        r.status = pc.Run();
        EXPECT_FALSE(pc.machine.timedOut) << "a wait did not end";
        EXPECT_EQ(pc.machine.AsFoundReport(), "");
        r.heard = pc.ModemHeard();
        for (const auto& h : pc.modem.hangUps) r.hangUps.push_back(h.cause);
        r.setToEnd = pc.machine.Now() - pc.machine.dosTimeSetAt;
        r.date = pc.machine.DosDateNow();
        r.ticks = pc.machine.TickCount();
        size_t now = pc.machine.console.find("\nNow ");
        r.setSecond =
            now == std::string::npos ? -1 : std::stoi(pc.machine.console.substr(now + 22, 2));
        return r;
    };
    const Run day = run(sim::UtcSeconds(1995, 10, 10, 15, 45, 0));
    ASSERT_EQ(day.status, 0);
    // The mark taken is that many seconds into the call: the service starts
    // so that it is 04:59:59 UTC, 23:59:59 on the 9th at the built-in zone.
    ASSERT_GE(day.setSecond, 0);
    const Run night = run(sim::UtcSeconds(1995, 10, 10, 4, 59, 59) - day.setSecond);
    EXPECT_EQ(night.setSecond, 59);
    EXPECT_EQ(night.status, 0);
    EXPECT_EQ(night.heard, day.heard);
    EXPECT_EQ(day.hangUps, std::vector<sim::HangUpCause>{sim::HangUpCause::Ath});
    EXPECT_EQ(night.hangUps, day.hangUps);
    EXPECT_NEAR(double(night.setToEnd), double(day.setToEnd), 2.0 * kTick);
    // Midnight came after the setting, during the hang-up (or the CMOS
    // clock's first update, which comes right on it).
    EXPECT_EQ(night.date.day, 10);
    EXPECT_LT(night.ticks * kTick, night.setToEnd);
}

}  // namespace
