// Whole runs with a GPS receiver on the serial port, on the simulated PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/sim/dosclock.h"
#include "tests/support/clockphase.h"
#include "tests/support/gpspc.h"
#include "tests/support/testpc.h"

namespace {

constexpr uint64_t kSecond = sim::kCyclesPerSecond;
constexpr double kMs = kSecond / 1000.0;
const std::string kGps = ".Source gps\r\n";

// The UTC second the run set (the later of the two that agreed: the one
// in which the DOS clock was set), and how far the DOS clock's tick edges
// and the CMOS clock's second changes fall from the receiver's true
// seconds, in ms. Lets time run on to them.
struct Setting {
    int64_t utc;
    double errorMs;  // the DOS clock's next tick edge
    double cmosMs;
};

Setting SettingOf(GpsPc& pc, const sim::GpsReceiverOptions& o = GpsPc::Typical()) {
    const uint64_t at = pc.machine.dosTimeSetAt;
    const int64_t k = static_cast<int64_t>((at - o.startAt) / kSecond);
    // After a leap second the receiver's seconds are one behind its count.
    const int64_t utc = o.startUtc + k - (o.leapSecond >= 0 && k > o.leapSecond ? 1 : 0);
    const TrueSecond t = {((utc - 5 * 3600) % 86400 + 86400) % 86400, pc.receiver.SecondStart(utc)};
    Setting s = {utc, DosEdgeErrorMs(pc.machine, t), CmosChangeErrorMs(pc.machine, t)};
    // The CMOS clock shows the true second between its changes.
    pc.machine.AdvanceTo(pc.machine.rtc.NextUpdate() + kSecond / 2);
    EXPECT_EQ(CmosSecondOfDay(pc.machine), TrueSecondOfDay(t, pc.machine.Now()));
    return s;
}

// "Now" as the program shows `utc` at a zone of `minutes` east.
std::string NowLine(int64_t utc, int minutes) {
    timeservice::UtcFields f = timeservice::SplitUtc(utc + minutes * 60);
    char text[40];
    snprintf(text, sizeof text, "\nNow %02d/%02d/%04d %02d:%02d:%02d\n", f.month, f.day,
             static_cast<int>(f.year), f.hour, f.minute, f.second);
    return text;
}

int Bcd(int v) { return v / 10 * 16 + v % 10; }

// DOS was given `utc` at UTC-5, and the CMOS clock its date (its time is
// set in phase: SettingOf checks it).
void ExpectClocksAt(const GpsPc& pc, int64_t utc) {
    timeservice::UtcFields f = timeservice::SplitUtc(utc - 5 * 3600);
    EXPECT_EQ(pc.machine.dosTimeSets, 1);
    const sim::ClockTime t = sim::TimeFromTicks(pc.machine.dosTimeSetTicks);
    EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, f.hour * 3600 + f.minute * 60 + f.second);
    EXPECT_EQ(pc.machine.cmos.date.cl, Bcd(static_cast<int>(f.year % 100)));
    EXPECT_EQ(pc.machine.cmos.date.dh, Bcd(f.month));
    EXPECT_EQ(pc.machine.cmos.date.dl, Bcd(f.day));
}

void ExpectUntouched(const GpsPc& pc) {
    EXPECT_EQ(pc.machine.dosTimeSets, 0);
    EXPECT_EQ(pc.machine.biosTickSets, 0);
    EXPECT_EQ(pc.machine.cmos.timeSets + pc.machine.cmos.dateSets, 0);
}

TEST(GpsRun, SetsTheClocksAtTheStartOfASecondTheReceiverNamed) {
    GpsPc pc;
    ASSERT_EQ(pc.Run(kGps + ".GpsOffset 50\r\n"), 0) << pc.machine.console;
    const std::string& out = pc.machine.console;
    // The echo shows what the port received.
    EXPECT_NE(out.find("$GPRMC,153001.00,A,4807.038,N,01131.000,E,000.0,000.0,140327,,,A*"),
              std::string::npos)
        << out;
    EXPECT_EQ(pc.machine.com1.divisor(), 24) << "4800 bit/s";
    const Setting s = SettingOf(pc);
    // Seconds 0 and 1 agreed; 1 was judged as 2 was named, and 2 set.
    EXPECT_EQ(s.utc, GpsPc::Typical().startUtc + 2) << "the second after the two that agreed";
    EXPECT_LT(std::fabs(s.errorMs), 0.5) << "the receiver's sentences keep their time";
    EXPECT_LT(std::fabs(s.cmosMs), 2.0);
    printf("DOS tick edges %.3f ms, CMOS seconds %.3f ms from true\n", s.errorMs, s.cmosMs);
    ExpectClocksAt(pc, s.utc);
    // Was: the DOS clock just before; Now: the second set, at UTC-5.
    const size_t at = out.find("\nWas ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at), "\nWas 12/31/2026 23:58:12\n" + NowLine(s.utc, -300)) << out;
    EXPECT_TRUE(pc.receiver.fromPc.empty()) << "nothing is sent to a receiver";
    EXPECT_TRUE(pc.machine.com1.Sent().empty());
    EXPECT_FALSE(pc.receiver.dtr) << "DTR dropped at the close";
    EXPECT_EQ(pc.AsFoundReport(), "");
}

struct GoodCase {
    const char* what;
    std::string config;
    sim::GpsReceiverOptions options;
    int64_t setSecond;  // after the run's first: the one after the two that agreed
    double withinMs = 1.0;
};

sim::GpsReceiverOptions With(void (*change)(sim::GpsReceiverOptions*)) {
    sim::GpsReceiverOptions o = GpsPc::Typical();
    change(&o);
    return o;
}

TEST(GpsRun, ReceiversOfEveryKindSetTheRightSecond) {
    const std::string kGps50 = kGps + ".GpsOffset 50\r\n";
    const GoodCase cases[] = {
        {"GN talker, GGA and ZDA", kGps50, With([](sim::GpsReceiverOptions* o) {
             o->talker = "GN";
             o->sentences = {"GGA", "ZDA"};
         }),
         2},
        {"the week rollover", kGps50,
         With([](sim::GpsReceiverOptions* o) { o->weekRollover = true; }), 2},
        {"9600 bit/s", kGps50 + ".Baud 9600\r\n",
         With([](sim::GpsReceiverOptions* o) { o->baud = 9600; }), 2},
        {"115200 bit/s", kGps50 + ".Baud 115200\r\n",
         With([](sim::GpsReceiverOptions* o) { o->baud = 115200; }), 2, 55.0},  // to the tick
        {"no fix for the first three seconds", kGps50,
         With([](sim::GpsReceiverOptions* o) { o->noFixSeconds = 3; }), 5},
        {"every third sentence corrupted", kGps50, With([](sim::GpsReceiverOptions* o) {
             o->sentences = {"RMC"};
             o->badChecksumEvery = 3;
         }),
         // 0 good, 1 good, 2 corrupted: taken as 3 is named.
         3},
        {"jitter and a receiver without a pulse", kGps + ".GpsOffset 80\r\n",
         With([](sim::GpsReceiverOptions* o) {
             o->offset = sim::MillisecondsToCycles(60);
             o->jitter = sim::MillisecondsToCycles(40);
             o->pps = sim::PpsLine::None;
         }),
         2, 21.0},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.what);
        GpsPc pc(c.options);
        ASSERT_EQ(pc.Run(c.config), 0) << pc.machine.console;
        const Setting s = SettingOf(pc);
        EXPECT_EQ(s.utc, c.options.startUtc + c.setSecond);
        EXPECT_LT(std::fabs(s.errorMs), c.withinMs);
        ExpectClocksAt(pc, s.utc);
        EXPECT_TRUE(pc.machine.console.find(NowLine(s.utc, -300)) != std::string::npos);
        EXPECT_EQ(pc.AsFoundReport(), "");
    }
}

TEST(GpsRun, NoTimeWithoutTwoGoodSecondsInARowLeavesTheClocks) {
    const GoodCase cases[] = {
        {"no fix at all", kGps + ".GpsWait 5\r\n",
         With([](sim::GpsReceiverOptions* o) { o->noFixSeconds = 1000; }), 0},
        {"every checksum bad", kGps + ".GpsWait 5\r\n",
         With([](sim::GpsReceiverOptions* o) { o->badChecksumEvery = 1; }), 0},
        {"every other RMC bad", kGps + ".GpsWait 5\r\n", With([](sim::GpsReceiverOptions* o) {
             o->sentences = {"RMC"};
             o->badChecksumEvery = 2;
         }),
         0},
        {"a single good second", kGps + ".GpsWait 6\r\n", With([](sim::GpsReceiverOptions* o) {
             o->noFixSeconds = 2;
             o->loseFixAfter = 3;
         }),
         0},
        {"the fix lost after the first second", kGps + ".GpsWait 5\r\n",
         With([](sim::GpsReceiverOptions* o) { o->loseFixAfter = 1; }), 0},
        {"ZDA from the receiver's clock, GGA without a fix", kGps + ".GpsWait 5\r\n",
         With([](sim::GpsReceiverOptions* o) {
             o->sentences = {"GGA", "ZDA"};
             o->noFixSeconds = 1000;
             o->zdaWithoutFix = true;
         }),
         0},
        {"GGA alone has no date", kGps + ".GpsWait 5\r\n",
         With([](sim::GpsReceiverOptions* o) { o->sentences = {"GGA"}; }), 0},
        // ZDA states no fix: a receiver sends it from its own clock before
        // it has one.
        {"ZDA alone", kGps + ".GpsWait 5\r\n",
         With([](sim::GpsReceiverOptions* o) { o->sentences = {"ZDA"}; }), 0},
        {"ZDA from a clock at 1980-01-06, no fix", kGps + ".GpsWait 5\r\n",
         With([](sim::GpsReceiverOptions* o) {
             o->sentences = {"ZDA"};
             o->noFixSeconds = 1000;
             o->zdaWithoutFix = true;
             o->clockUtc = timeservice::UtcFromFields(1980, 1, 6, 0, 0, 0);
         }),
         0},
        {"ZDA from a clock at 2006-01-01, no fix", kGps + ".GpsWait 5\r\n",
         With([](sim::GpsReceiverOptions* o) {
             o->sentences = {"ZDA"};
             o->noFixSeconds = 1000;
             o->zdaWithoutFix = true;
             o->clockUtc = timeservice::UtcFromFields(2006, 1, 1, 0, 0, 0);
         }),
         0},
        {"RMC without a fix, ZDA from the receiver's clock", kGps + ".GpsWait 5\r\n",
         With([](sim::GpsReceiverOptions* o) {
             o->sentences = {"RMC", "ZDA"};
             o->noFixSeconds = 1000;
             o->zdaWithoutFix = true;
         }),
         0},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.what);
        GpsPc pc(c.options);
        const int status = pc.Run(c.config);
        const std::string& out = pc.machine.console;
        EXPECT_EQ(status, 1) << out;
        if (status != 1) continue;
        EXPECT_EQ(out.substr(out.size() - 13), "\nNo GPS time\n") << out;
        ExpectUntouched(pc);
        EXPECT_LT(pc.machine.Now(), 7 * kSecond) << "the wait is bounded";
        EXPECT_TRUE(pc.receiver.fromPc.empty());
        EXPECT_EQ(pc.AsFoundReport(), "");
    }
}

// The pulse on each line it may come on: the clocks are set from its edge,
// whatever the sentences' own timing (here 100 to 140 ms after it, with
// GpsOffset left at 0), at phases of their own against the timer and the
// CMOS clock.
TEST(GpsRun, ThePulseSetsTheClocksInPhase) {
    struct Case {
        const char* line;
        sim::PpsLine pps;
    } cases[] = {{".Pps dcd", sim::PpsLine::Dcd},
                 {".Pps CTS", sim::PpsLine::Cts},
                 {".Pps dsr", sim::PpsLine::Dsr}};
    for (const Case& c : cases) {
        double worstDos = 0, worstCmos = 0;
        for (int run = 0; run < 4; run++) {
            SCOPED_TRACE(std::string(c.line) + " run " + std::to_string(run));
            sim::GpsReceiverOptions o = GpsPc::Typical();
            o.pps = c.pps;
            o.startAt += uint64_t(run) * 20011;
            o.offset = sim::MillisecondsToCycles(100);
            o.jitter = sim::MillisecondsToCycles(40);
            o.seed = uint32_t(run + 7);
            GpsPc pc(o);
            pc.machine.rtc.SetNextUpdate(uint64_t(run) * 61111 + 5000);
            ASSERT_EQ(pc.Run(kGps + c.line + "\r\n"), 0) << pc.machine.console;
            const std::string& out = pc.machine.console;
            const Setting s = SettingOf(pc, o);
            EXPECT_EQ(s.utc, o.startUtc + 2) << "the second after the later edge's";
            // The stamp within 0.1 ms of the edge (tests/serial), the
            // restart within a port access of the instant it aims for.
            EXPECT_LT(std::fabs(s.errorMs), 0.1);
            EXPECT_LT(std::fabs(s.cmosMs), 2.0);
            worstDos = std::max(worstDos, std::fabs(s.errorMs));
            worstCmos = std::max(worstCmos, std::fabs(s.cmosMs));
            ExpectClocksAt(pc, s.utc);
            const size_t at = out.find("\nWas ");
            ASSERT_NE(at, std::string::npos) << out;
            EXPECT_EQ(out.substr(at), "\nWas 12/31/2026 23:58:12\n" + NowLine(s.utc, -300)) << out;
            EXPECT_EQ(pc.machine.com1.ier(), 0);
            EXPECT_EQ(pc.machine.com1.mcr(), 0);
            EXPECT_EQ(pc.AsFoundReport(), "");
        }
        printf("%s: DOS tick edges within %.4f ms, CMOS seconds within %.3f ms of true\n", c.line,
               worstDos, worstCmos);
    }
}

// .Pps set but no pulse fit to take: none at all, one on another line, edges
// not a second apart, or one only every other second. One line says so after
// five seconds of good sentences, whose time then sets the clocks.
TEST(GpsRun, WithoutAPulseFitToTakeTheSentencesSetTheClocks) {
    struct Case {
        const char* what;
        const char* line;
        void (*change)(sim::GpsReceiverOptions*);
        const char* said;
    } cases[] = {
        {"no pulse", ".Pps dcd\r\n",
         [](sim::GpsReceiverOptions* o) { o->pps = sim::PpsLine::None; }, "\nNo pulse on DCD\n"},
        {"the pulse on DSR", ".Pps dcd\r\n",
         [](sim::GpsReceiverOptions* o) { o->pps = sim::PpsLine::Dsr; }, "\nNo pulse on DCD\n"},
        {"edges 1.5 ms off a second", ".Pps cts\r\n",
         [](sim::GpsReceiverOptions* o) {
             o->pps = sim::PpsLine::Cts;
             o->ppsSkew = sim::MillisecondsToCycles(1) * 3 / 2;
         },
         "\nNo pulse on CTS\n"},
        {"a pulse every other second", ".Pps dsr\r\n",
         [](sim::GpsReceiverOptions* o) {
             o->pps = sim::PpsLine::Dsr;
             o->ppsEvery = 2;
         },
         "\nNo pulse on DSR\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const sim::GpsReceiverOptions o = With(c.change);
        GpsPc pc(o);
        ASSERT_EQ(pc.Run(kGps + c.line + ".GpsOffset 50\r\n"), 0) << pc.machine.console;
        const std::string& out = pc.machine.console;
        const Setting s = SettingOf(pc, o);
        EXPECT_EQ(s.utc, o.startUtc + 6) << "after five seconds of sentences";
        EXPECT_LT(std::fabs(s.errorMs), 0.5) << "the sentences' time, GpsOffset right";
        const size_t at = out.find(c.said);
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.find("No pulse"), out.rfind("No pulse")) << "one line";
        EXPECT_EQ(out.substr(at),
                  std::string(c.said) + "\nWas 12/31/2026 23:58:16\n" + NowLine(s.utc, -300))
            << out;
        EXPECT_EQ(pc.AsFoundReport(), "");
    }
}

// Receivers as they are sold and wired, each with .Pps: every one sets the
// clocks from its pulse's leading edge, in phase, with no word of a missing
// pulse, and the second set is the one that runs.
TEST(GpsRun, ReceiversAsTheyAreSoldSetTheClocksFromThePulse) {
    struct Case {
        const char* what;
        const char* config;
        void (*change)(sim::GpsReceiverOptions*);
    } cases[] = {
        // Behind a MAX232 the line drops at the second and rises 100 ms
        // later; the sentences come after the rise.
        {"an inverted pulse on DCD", ".Pps dcd\r\n",
         [](sim::GpsReceiverOptions* o) {
             o->ppsInverted = true;
             o->offset = sim::MillisecondsToCycles(150);
         }},
        {"an inverted pulse on DSR", ".Pps dsr\r\n",
         [](sim::GpsReceiverOptions* o) {
             o->pps = sim::PpsLine::Dsr;
             o->ppsInverted = true;
             o->offset = sim::MillisecondsToCycles(150);
         }},
        {"an inverted pulse of 20 ms", ".Pps cts\r\n",
         [](sim::GpsReceiverOptions* o) {
             o->pps = sim::PpsLine::Cts;
             o->ppsInverted = true;
             o->ppsWidth = sim::MillisecondsToCycles(20);
         }},
        // Over before the handler reads the line.
        {"a 10 us pulse", ".Pps dcd\r\n",
         [](sim::GpsReceiverOptions* o) { o->ppsWidth = sim::kCyclesPerSecond / 100000; }},
        {"a 10 us inverted pulse", ".Pps dcd\r\n",
         [](sim::GpsReceiverOptions* o) {
             o->ppsWidth = sim::kCyclesPerSecond / 100000;
             o->ppsInverted = true;
         }},
        {"a glitch 5 ms into each pulse", ".Pps dcd\r\n",
         [](sim::GpsReceiverOptions* o) { o->glitchAt = sim::MillisecondsToCycles(5); }},
        {"a glitch 5 ms into each inverted pulse", ".Pps dcd\r\n",
         [](sim::GpsReceiverOptions* o) {
             o->glitchAt = sim::MillisecondsToCycles(5);
             o->ppsInverted = true;
         }},
        {"a glitch 600 ms after each pulse", ".Pps dcd\r\n",
         [](sim::GpsReceiverOptions* o) { o->glitchAt = sim::MillisecondsToCycles(600); }},
        // A slow receiver's burst begins late and runs past the next pulse.
        {"the burst 920 ms after its pulse", ".Pps dcd\r\n",
         [](sim::GpsReceiverOptions* o) { o->offset = sim::MillisecondsToCycles(920); }},
        {"GGA, 150 ms of quiet, RMC", ".Pps dcd\r\n",
         [](sim::GpsReceiverOptions* o) {
             o->sentences = {"GGA", "RMC"};
             o->splitAfter = 1;
             o->splitGap = sim::MillisecondsToCycles(150);
         }},
        {"GGA, 300 ms of quiet, ZDA", ".Pps dcd\r\n",
         [](sim::GpsReceiverOptions* o) {
             o->sentences = {"GGA", "ZDA"};
             o->splitAfter = 1;
             o->splitGap = sim::MillisecondsToCycles(300);
         }},
        {"5 Hz at 9600 bit/s", ".Pps dcd\r\n.Baud 9600\r\n",
         [](sim::GpsReceiverOptions* o) {
             o->baud = 9600;
             o->rateHz = 5;
         }},
        {"5 Hz, RMC alone, at 4800 bit/s", ".Pps dcd\r\n",
         [](sim::GpsReceiverOptions* o) {
             o->sentences = {"RMC"};
             o->rateHz = 5;
         }},
        {"a line kept full with GSV", ".Pps dcd\r\n",
         [](sim::GpsReceiverOptions* o) { o->fillWithGsv = true; }},
        // Garmin's: 23:59:60 named 00:00:00, and 00:00:00 again.
        {"a leap second named twice", ".Pps dcd\r\n",
         [](sim::GpsReceiverOptions* o) {
             o->startUtc = timeservice::UtcFromFields(2027, 6, 30, 23, 59, 59);
             o->leapSecond = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const sim::GpsReceiverOptions o = With(c.change);
        GpsPc pc(o);
        const int status = pc.Run(kGps + c.config);
        const std::string& out = pc.machine.console;
        EXPECT_EQ(status, 0) << out;
        if (status != 0) continue;
        EXPECT_EQ(out.find("No pulse"), std::string::npos) << out;
        const Setting s = SettingOf(pc, o);
        EXPECT_LT(std::fabs(s.errorMs), 0.1) << "the pulse's leading edge";
        EXPECT_LT(std::fabs(s.cmosMs), 2.0);
        ExpectClocksAt(pc, s.utc);
        EXPECT_NE(out.find(NowLine(s.utc, -300)), std::string::npos) << out;
        EXPECT_EQ(pc.AsFoundReport(), "");
    }
}

// Without the pulse and with the right GpsOffset, within the receiver's own
// jitter (GpsOffset its middle) and a character time, at any phase.
TEST(GpsRun, WithoutThePulseTheSentencesTimeTheClocks) {
    struct Case {
        uint32_t baud;
        int offsetMs, jitterMs, gpsOffset;
    } cases[] = {{1200, 100, 0, 100}, {4800, 60, 40, 80}, {9600, 200, 100, 250}};
    for (const Case& c : cases) {
        const double within = c.jitterMs / 2.0 + 10000.0 / c.baud;
        double worst = 0;
        for (int run = 0; run < 8; run++) {
            SCOPED_TRACE(std::to_string(c.baud) + " run " + std::to_string(run));
            sim::GpsReceiverOptions o = GpsPc::Typical();
            o.baud = c.baud;
            o.pps = sim::PpsLine::None;
            o.sentences = {"RMC"};
            o.startAt += uint64_t(run) * 9973;
            o.offset = sim::MillisecondsToCycles(uint64_t(c.offsetMs));
            o.jitter = sim::MillisecondsToCycles(uint64_t(c.jitterMs));
            o.seed = uint32_t(run + 1);
            GpsPc pc(o);
            ASSERT_EQ(pc.Run(kGps + ".Baud " + std::to_string(c.baud) + "\r\n.GpsOffset " +
                             std::to_string(c.gpsOffset) + "\r\n"),
                      0)
                << pc.machine.console;
            const Setting s = SettingOf(pc, o);
            EXPECT_LT(std::fabs(s.errorMs), within);
            worst = std::max(worst, std::fabs(s.errorMs));
        }
        printf(
            "NMEA alone at %u bit/s, jitter %d ms: DOS tick edges within %.3f ms of true "
            "(bound %.3f)\n",
            c.baud, c.jitterMs, worst, within);
    }
}

// The second began .GpsOffset before its sentences: the setting follows the
// receiver's 300 ms only when told.
TEST(GpsRun, GpsOffsetPlacesTheSecondsStart) {
    struct Case {
        const char* line;
        double errorMs;
    } cases[] = {
        {".GpsOffset 300\r\n", 0}, {".GpsOffset 0\r\n", 300}, {".GpsOffset -100\r\n", 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        GpsPc pc(
            With([](sim::GpsReceiverOptions* o) { o->offset = sim::MillisecondsToCycles(300); }));
        ASSERT_EQ(pc.Run(kGps + c.line), 0) << pc.machine.console;
        EXPECT_NEAR(SettingOf(pc).errorMs, c.errorMs, 0.5);
    }
}

// The second set is the next UTC day's first, while the PC's tick count
// passes its own midnight.
TEST(GpsRun, AcrossMidnightOfTheDayAndOfTheTickCount) {
    const sim::GpsReceiverOptions o = With([](sim::GpsReceiverOptions* o) {
        o->startUtc = timeservice::UtcFromFields(2027, 3, 14, 23, 59, 58);
    });
    GpsPc pc(o);
    pc.machine.SetDosTime(23, 59, 59, 0);
    ASSERT_EQ(pc.Run(kGps + ".GpsOffset 50\r\n"), 0) << pc.machine.console;
    const int64_t second = timeservice::UtcFromFields(2027, 3, 15, 0, 0, 0);
    const Setting s = SettingOf(pc, o);
    EXPECT_EQ(s.utc, second);
    EXPECT_LT(std::fabs(s.errorMs), 0.5);
    ExpectClocksAt(pc, second);
    const std::string& out = pc.machine.console;
    EXPECT_EQ(out.substr(out.find("\nWas ")), "\nWas 01/01/2027 00:00:01\n" + NowLine(second, -300))
        << out;
    EXPECT_EQ(pc.AsFoundReport(), "");
}

TEST(GpsRun, AKeyAbandonsTheWait) {
    GpsPc pc(With([](sim::GpsReceiverOptions* o) { o->noFixSeconds = 1000; }));
    pc.machine.PressKeyAt(3 * kSecond, 'x');
    ASSERT_EQ(pc.Run(kGps), 1);
    const std::string& out = pc.machine.console;
    EXPECT_EQ(out.substr(out.size() - 18), "\nStopped by a key\n") << out;
    EXPECT_LT(pc.machine.Now(), 4 * kSecond);
    ExpectUntouched(pc);
    EXPECT_EQ(pc.AsFoundReport(), "");
}

TEST(GpsRun, ABadValueIsNamedAndNothingIsOpened) {
    struct Bad {
        const char* line;
        const char* message;
    } cases[] = {
        {".Source gsm\r\n", "Bad Source: gsm\n"},
        {".Source \r\n", "Bad Source: \n"},
        {".Source modems\r\n", "Source is too long\n"},
        {".Baud \r\n", "Bad Baud: \n"},
        {".Baud 4801\r\n", "Bad Baud: 4801\n"},
        {".Baud 600\r\n", "Bad Baud: 600\n"},
        {".Baud  4800\r\n", "Bad Baud:  4800\n"},
        {".Baud 1152000\r\n", "Baud is too long\n"},
        // Only letters match in any case: 13h and 10h are '3' and '0' with
        // the case bit set.
        {".Baud \x13\x10\x10\r\n", "Bad Baud: \x13\x10\x10\n"},
        {".Pps dtr\r\n", "Bad Pps: dtr\n"},
        {".Pps y\r\n", "Bad Pps: y\n"},
        {".GpsWait 0\r\n", "Bad GpsWait: 0\n"},
        {".GpsWait 3601\r\n", "Bad GpsWait: 3601\n"},
        {".GpsWait 1m\r\n", "Bad GpsWait: 1m\n"},
        {".GpsWait -5\r\n", "Bad GpsWait: -5\n"},
        {".GpsOffset 1000\r\n", "Bad GpsOffset: 1000\n"},
        {".GpsOffset -1000\r\n", "GpsOffset is too long\n"},
        {".GpsOffset +5\r\n", "Bad GpsOffset: +5\n"},
        {".GpsOffset \r\n", "Bad GpsOffset: \n"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.line);
        GpsPc pc;
        ASSERT_EQ(pc.Run(kGps + c.line), 1);
        const std::string& out = pc.machine.console;
        EXPECT_EQ(out.substr(out.size() - strlen(c.message)), c.message) << out;
        EXPECT_EQ(pc.machine.com1.mcr(), 0) << "the port never opened";
        EXPECT_TRUE(pc.machine.com1.Sent().empty());
        ExpectUntouched(pc);
        EXPECT_EQ(pc.AsFoundReport(), "");
    }
}

// Each value that is taken, in any case where a name is.
TEST(GpsRun, GoodValuesInAnyCaseAreTaken) {
    const char* lines[] = {
        ".Source GPS\r\n.Baud 4800\r\n",    ".Source Gps\r\n.Pps DCD\r\n",
        ".Source gps\r\n.Pps cts\r\n",      ".Source gps\r\n.Pps Dsr\r\n.Pps N\r\n",
        ".Source gps\r\n.GpsWait 3600\r\n", ".Source gps\r\n.GpsOffset -999\r\n.GpsOffset 999\r\n",
        ".Source gps\r\n.GpsWait 0060\r\n",
    };
    for (const char* l : lines) {
        SCOPED_TRACE(l);
        GpsPc pc;
        EXPECT_EQ(pc.Run(l), 0) << pc.machine.console;
    }
}

// Each rate .Baud takes programs its divisor, the modem's as the receiver's.
TEST(GpsRun, EveryRateProgramsItsDivisor) {
    for (uint32_t rate : {300u, 1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u}) {
        SCOPED_TRACE(rate);
        GpsPc pc(With([](sim::GpsReceiverOptions* o) { o->sentences = {"ZDA"}; }));
        pc.Run(kGps + ".GpsWait 1\r\n.Baud " + std::to_string(rate) + "\r\n");
        EXPECT_EQ(pc.machine.com1.divisor(), 115200 / rate);
        EXPECT_EQ(pc.AsFoundReport(), "");
    }
}

// With the modem, .Baud sets the port's rate for the dialogue and the call;
// without it the port runs at 1200 bit/s as it always has.
TEST(GpsRun, TheModemTakesBaudToo) {
    struct Case {
        const char* file;
        uint16_t divisor;
    } cases[] = {{"", 96}, {".Baud 2400\r\n", 48}, {".Source MODEM\r\n.Baud 9600\r\n", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TestPc pc;
        pc.WriteFile("HORALINK.CFG", c.file);
        EXPECT_EQ(pc.Run(), 0) << pc.machine.console;
        EXPECT_EQ(pc.machine.com1.divisor(), c.divisor);
        EXPECT_NE(pc.machine.console.find("\nNow 10/10/1995 10:45:00\n"), std::string::npos);
    }
}

}  // namespace
