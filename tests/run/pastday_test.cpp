// Whole runs on a tick count that does not behave: DOSBox's BIOS never
// wraps it at midnight (it runs on past 1,573,040), and anyone may set it
// while the program waits. Each run must go as the same run at an ordinary
// time of day goes (the same console but for the "Was" line, the same
// bytes to the modem, the same hang-up, the same length within two ticks),
// on a real PC's BIOS and on DOSBox's alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/testpc.h"

namespace {

using Modem = sim::HayesScenario;
using Service = sim::TimeServiceOptions;
constexpr uint64_t kTick = sim::kCyclesPerTick;
constexpr uint32_t kHour = 65543;  // ticks, near enough

// When things happened in an undisturbed run, from its start.
struct Moments {
    uint64_t start = 0;
    uint64_t dialCommandMiddle = 0;
    uint64_t dialled = 0;       // the first dial command's CR on the line
    uint64_t connected = 0;     // CONNECT's last letter at the PC
    uint64_t failedHangUp = 0;  // between the escape and ATH of the first hang-up
    uint64_t redialPause = 0;   // inside the pause before the second dial
    uint64_t setAt = 0;
};

struct Outcome {
    int status = 0;
    bool timedOut = false;
    std::string console;  // without its "Was" line
    std::string was;      // the "Was" line
    std::string heard;
    std::vector<sim::HangUpCause> hangUps;
    uint64_t length = 0;
    uint32_t ticksAtEnd = 0;
    Moments at;
};

enum class Bios { Real, DosBox };

// What is done to the count: none; set at the start; made to reach the
// day's end (kTicksPerDay) at a moment, as midnight; set, at a moment, to
// the count then plus `by` (modulo the day on a real BIOS).
enum class Count { AsIs, StartAt, MidnightAt, JumpAt };

struct Case {
    const char* name;
    const char* cfg;  // HORALINK.CFG
    Modem modem;
    Count what;
    uint64_t (*moment)(const Moments&);
    int64_t by;  // StartAt: the count; JumpAt: the step
    bool noMarker = false;
};

std::string Extract(std::string* console, const char* head) {
    size_t at = console->find(head);
    if (at == std::string::npos) return "";
    size_t end = console->find('\n', at + 1);
    std::string line = console->substr(at, end - at);
    console->erase(at, end - at);
    return line;
}

Outcome RunOnce(const Case& c, Bios bios, bool disturbed, const Moments& day,
                const Service& service) {
    TestPc pc(c.modem, service);
    pc.machine.runTimeLimit = 300 * sim::kCyclesPerSecond;
    if (bios == Bios::DosBox) {
        pc.machine.tickCountWrapsAtMidnight = false;
        pc.machine.dosTimeSetting = sim::Machine::DosTimeSetting::Ignores;
    }
    pc.WriteFile("HORALINK.CFG", c.cfg);
    if (disturbed) {
        if (c.what == Count::StartAt) pc.machine.SetTickCount(static_cast<uint32_t>(c.by));
        if (c.what == Count::MidnightAt) {
            // The count reaches the day's end at the timer tick nearest the
            // moment: the n-th tick from now.
            uint64_t first = pc.machine.NextTickTime();
            uint64_t n = (c.moment(day) - first + kTick / 2) / kTick + 1;
            pc.machine.SetTickCount(static_cast<uint32_t>(kTicksPerDay - n));
        }
        if (c.what == Count::JumpAt) {
            // The count at that moment, known from the start: a tick each period.
            uint64_t at = c.moment(day);
            uint64_t ticks = (at - pc.machine.NextTickTime()) / kTick + 1;
            int64_t count = static_cast<int64_t>(pc.machine.TickCount() + ticks) + c.by;
            if (bios == Bios::Real) count = (count % kTicksPerDay + kTicksPerDay) % kTicksPerDay;
            pc.machine.JumpTickCountAt(at, static_cast<uint32_t>(count));
        }
    }
    Outcome o;
    o.at.start = pc.machine.Now();
    o.status = pc.Run();
    o.timedOut = pc.machine.timedOut;
    EXPECT_EQ(pc.machine.AsFoundReport(), "");
    o.console = pc.machine.console;
    o.was = Extract(&o.console, "\nWas ");
    o.heard = pc.ModemHeard();
    for (const auto& h : pc.modem.hangUps) o.hangUps.push_back(h.cause);
    o.length = pc.machine.Now() - o.at.start;
    o.ticksAtEnd = pc.machine.TickCount();

    // The moments, from the bytes on the line.
    const auto& fromPc = pc.modem.fromPc;
    std::string heard;
    int dials = 0;
    uint64_t thirdPlus = 0;
    for (const auto& b : fromPc) {
        heard += static_cast<char>(b.value);
        if (heard.size() >= 4 && heard.compare(heard.size() - 4, 4, "ATQ0") == 0) {
            if (++dials == 2) o.at.redialPause = b.at - 50 * kTick;
        }
        if (dials == 1 && b.value == '\r' && o.at.dialled == 0) o.at.dialled = b.at;
        if (dials == 1 && heard.size() == 20) o.at.dialCommandMiddle = b.at;
        if (heard.size() >= 3 && heard.compare(heard.size() - 3, 3, "+++") == 0 && thirdPlus == 0)
            thirdPlus = b.at;
        if (thirdPlus != 0 && o.at.failedHangUp == 0 && b.value == 'A')
            o.at.failedHangUp = (thirdPlus + b.at) / 2;
    }
    o.at.connected = pc.ConnectedAt();
    // DOS's setting, or the program's own when DOS ignored the time.
    o.at.setAt = pc.machine.dosTimeSets > 0 ? pc.machine.dosTimeSetAt : 0;
    if (o.at.setAt == 0 && pc.machine.biosTickSets > 0) o.at.setAt = pc.machine.biosTicksSetAt;
    return o;
}

uint64_t DialCommand(const Moments& m) { return m.dialCommandMiddle; }
uint64_t AnswerWait(const Moments& m) {
    return m.connected != 0 ? (m.dialled + m.connected) / 2 : m.dialled + 270 * kTick;
}
uint64_t Reception(const Moments& m) { return m.connected + 60 * kTick; }
uint64_t FailedHangUp(const Moments& m) { return m.failedHangUp; }
uint64_t RedialPause(const Moments& m) { return m.redialPause; }
uint64_t Never(const Moments&) { return 0; }

Modem Outcomes(std::vector<sim::DialOutcome> o) {
    Modem m;
    if (o.size() == 1) {
        m.outcome = o[0];
    } else {
        m.outcomes = o;
    }
    return m;
}

TEST(PastTheDay, EveryPhaseOfTheRunHoldsWhateverTheCountDoes) {
    using O = sim::DialOutcome;
    const char* kPlain = ".ComPort 1\r\n";
    const char* kRedial = ".Redial 1\r\n";
    const Case cases[] = {
        {"started past the day", kPlain, Modem(), Count::StartAt, Never, kTicksPerDay + 16},
        {"started days on", kPlain, Modem(), Count::StartAt, Never, 3 * kTicksPerDay + 700000},
        {"midnight in the dial command", kPlain, Modem(), Count::MidnightAt, DialCommand, 0},
        {"midnight in the wait for the answer", kPlain, Modem(), Count::MidnightAt, AnswerWait, 0},
        {"midnight in reception without a marker", kPlain, Modem(), Count::MidnightAt, Reception, 0,
         true},
        {"midnight in the hang-up after a failed call", kPlain, Outcomes({O::Busy}),
         Count::MidnightAt, FailedHangUp, 0},
        {"midnight in the redial pause", kRedial, Outcomes({O::Busy, O::Connect}),
         Count::MidnightAt, RedialPause, 0},
        {"set an hour on in the wait for the answer", kPlain, Modem(), Count::JumpAt, AnswerWait,
         kHour},
        {"set an hour back in the wait for an answer that never comes", kPlain,
         Outcomes({O::NoAnswer}), Count::JumpAt, AnswerWait, -int64_t{kHour}},
        {"set an hour back in the redial pause", kRedial, Outcomes({O::Busy, O::Connect}),
         Count::JumpAt, RedialPause, -int64_t{kHour}},
        {"set an hour on in reception", kPlain, Modem(), Count::JumpAt, Reception, kHour},
    };
    for (Bios bios : {Bios::Real, Bios::DosBox}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bios == Bios::Real ? ", real BIOS" : ", DOSBox"));
            Service service = TestPc::TypicalService();
            service.noMarker = c.noMarker;
            Outcome day = RunOnce(c, bios, false, Moments(), service);
            ASSERT_FALSE(day.timedOut);
            if (c.moment != Never) {
                ASSERT_GT(c.moment(day.at), day.at.start + 2 * kTick);
            }
            Outcome night = RunOnce(c, bios, true, day.at, service);
            EXPECT_FALSE(night.timedOut) << "a wait did not end";
            EXPECT_EQ(night.status, day.status);
            EXPECT_EQ(night.console, day.console);
            EXPECT_EQ(night.heard, day.heard);
            EXPECT_EQ(night.hangUps, day.hangUps);
            EXPECT_NEAR(double(night.length), double(day.length), 2.0 * kTick);
            if (c.what == Count::MidnightAt && bios == Bios::DosBox && night.status != 0) {
                EXPECT_GT(night.ticksAtEnd, kTicksPerDay) << "the count ran past the day";
            }
        }
    }
}

// DOS answers what its count says: on DOSBox's BIOS hour 24 and on, shown
// as DOS gave it.
TEST(PastTheDay, TheWasLineShowsWhatDosAnswered) {
    const Case c = {"", ".ComPort 1\r\n", Modem(), Count::StartAt, Never, kTicksPerDay + 16};
    Outcome o = RunOnce(c, Bios::DosBox, true, Moments(), TestPc::TypicalService());
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.was.substr(0, 22), "\nWas 10/09/1995 24:00:") << o.was;
}

// The clocks set in the last second before midnight, where DOS ignores the
// time and the program sets the count itself: on DOSBox's BIOS the count
// then runs past the day in the hang-up, which must end as it ends at noon.
TEST(PastTheDay, HangUpAfterSettingTheClocksInTheLastSecond) {
    const Case c = {"", ".HangUp \\9+++\\9\\9\\9ATH\\r\\9\r\n", Modem(), Count::AsIs, Never, 0};
    for (Bios bios : {Bios::Real, Bios::DosBox}) {
        SCOPED_TRACE(bios == Bios::Real ? "real BIOS" : "DOSBox");
        Service service = TestPc::TypicalService();
        service.startUtc = sim::UtcSeconds(1995, 10, 10, 15, 45, 0);
        Outcome day = RunOnce(c, bios, false, Moments(), service);
        ASSERT_EQ(day.status, 0);
        size_t now = day.console.find("\nNow ");
        ASSERT_NE(now, std::string::npos);
        const int setSecond = std::stoi(day.console.substr(now + 22, 2));
        // 04:59:59 UTC is 23:59:59 on the 9th at the built-in zone.
        service.startUtc = sim::UtcSeconds(1995, 10, 10, 4, 59, 59) - setSecond;
        Outcome night = RunOnce(c, bios, false, Moments(), service);
        EXPECT_FALSE(night.timedOut) << "a wait did not end";
        EXPECT_EQ(night.status, 0);
        EXPECT_NE(night.console.find("\nNow 10/09/1995 23:59:59"), std::string::npos)
            << night.console;
        EXPECT_EQ(night.heard, day.heard);
        EXPECT_EQ(night.hangUps, day.hangUps);
        // From the setting to the end.
        EXPECT_NEAR(double(night.at.start + night.length - night.at.setAt),
                    double(day.at.start + day.length - day.at.setAt), 2.0 * kTick);
        if (bios == Bios::DosBox) {
            EXPECT_GT(night.ticksAtEnd, kTicksPerDay) << "the count ran past the day";
        } else {
            EXPECT_LT(night.ticksAtEnd, 100u);
        }
    }
}

}  // namespace

namespace {

// A key in the leftover discard before dialling abandons the dial, as in
// the dialling: nothing is sent, also where the count stands past the day.
TEST(PastTheDay, AKeyInTheDiscardBeforeDiallingStopsTheRun) {
    for (Bios bios : {Bios::Real, Bios::DosBox}) {
        SCOPED_TRACE(bios == Bios::Real ? "real BIOS" : "DOSBox");
        TestPc pc;
        pc.machine.runTimeLimit = 120 * sim::kCyclesPerSecond;
        if (bios == Bios::DosBox) {
            pc.machine.tickCountWrapsAtMidnight = false;
            pc.machine.SetTickCount(kTicksPerDay + 16);
        }
        pc.machine.PressKeyAt(pc.machine.Now() + 2 * kTick, 'x');
        EXPECT_EQ(pc.Run(), 1);
        EXPECT_FALSE(pc.machine.timedOut);
        EXPECT_EQ(pc.machine.console,
                  "HoraLink - sets the PC clocks from a dial-up time service\nDialing\n"
                  "\nStopped by a key\n");
        EXPECT_EQ(pc.ModemHeard(), "");
        EXPECT_EQ(pc.machine.KeysWaiting(), 1u);
        EXPECT_EQ(pc.machine.AsFoundReport(), "");
    }
}

// A daytime line waits in the port while the dial waits for a carrier that
// never rises; its age is added. A setting of the count in that wait makes
// the age unknown: the line is not used, rather than an hour off.
TEST(PastTheDay, ADaytimeLineWhoseAgeASettingHidesSetsNothing) {
    uint64_t connected = 0;  // from the undisturbed run
    for (int64_t by : {int64_t{0}, int64_t{kHour}, -int64_t{kHour}}) {
        SCOPED_TRACE(by);
        sim::HayesScenario modem;
        modem.carrierNeverRises = true;
        Service service = TestPc::TypicalService();
        service.startUtc = sim::UtcSeconds(1995, 10, 10, 15, 45, 0);
        service.code = sim::ServiceCode::Daytime;
        service.phase = sim::kNistLead;
        TestPc pc(modem, service);
        pc.machine.runTimeLimit = 120 * sim::kCyclesPerSecond;
        if (by != 0) {
            // In the wait for carrier detect, the line waiting: the count
            // then, from the start.
            const uint64_t at = connected + 30 * kTick;
            const uint64_t ticks = (at - pc.machine.NextTickTime()) / kTick + 1;
            pc.machine.JumpTickCountAt(
                at, static_cast<uint32_t>(int64_t{pc.machine.TickCount()} + int64_t(ticks) + by));
        }
        const int status = pc.Run();
        EXPECT_FALSE(pc.machine.timedOut);
        EXPECT_EQ(pc.machine.AsFoundReport(), "");
        if (by == 0) {
            std::string toPc;
            for (const auto& b : pc.modem.toPc) {
                toPc += static_cast<char>(b.value);
                if (connected == 0 && toPc.find("CONNECT") != std::string::npos) connected = b.at;
            }
            ASSERT_NE(connected, 0u);
            EXPECT_EQ(status, 0);
            EXPECT_NE(pc.machine.console.find("\nNow 10/10/1995 10:45:0"), std::string::npos)
                << pc.machine.console;
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(pc.machine.dosTimeSets, 0) << pc.machine.console;
        }
    }
}

}  // namespace
