// The clocks after a whole run keep the second that was measured: the DOS
// clock's tick edges and the CMOS clock's changes of second in phase with
// the service's seconds, and the fallbacks where the timer or the clock do
// not allow it.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sim/delayedline.h"
#include "tests/support/clockphase.h"
#include "tests/support/gpspc.h"
#include "tests/support/marksecond.h"
#include "tests/support/testpc.h"

namespace {

struct Phases {
    std::vector<double> dos, cmos;
};

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Over a line without delay, and for NIST's code over symmetric delays of
// 5 to 50 ms, which its echo calibrates.
TEST(ClockPhase, TicksAndSecondsFallOnTheTrueInstantsAfterARun) {
    struct Kind {
        const char* name;
        sim::ServiceCode code;
        bool delayed;
        const char* config;  // the parameter file; none when null
        uint64_t irqLatency;
    } kinds[] = {
        {"classic", sim::ServiceCode::Classic, false, nullptr, 0},
        // The asterisk's own character time is taken off at the port's rate.
        {"classic, 2400 bit/s", sim::ServiceCode::Classic, false, ".Baud 2400\r\n", 0},
        {"NIST", sim::ServiceCode::Nist, false, nullptr, 0},
        {"NIST, 5-50 ms each way", sim::ServiceCode::Nist, true, nullptr, 0},
        // The timer's restart raises an edge that code holding interrupts
        // off lets through late: it must not count in the new tick count.
        {"NIST, 5-50 ms each way, interrupts up to 1 ms late", sim::ServiceCode::Nist, true,
         nullptr, sim::MillisecondsToCycles(1)},
    };
    for (const Kind& k : kinds) {
        Phases p;
        for (int run = 0; run < 16; run++) {
            sim::TimeServiceOptions o = TestPc::TypicalService();
            o.code = k.code;
            // The service's seconds, and the CMOS clock's own, at phases of
            // their own against the timer.
            o.phase += uint64_t(run) * 70001;
            TestPc pc(sim::HayesScenario(), o);
            sim::LineDelays d;
            d.toCaller = d.fromCaller = sim::MillisecondsToCycles(5 + uint64_t(run) * 3);
            sim::DelayedLine line(&pc.service, d);
            if (k.delayed) pc.modem.SetRemoteService(&line);
            pc.machine.rtc.SetNextUpdate(uint64_t(run) * 61111 + 5000);
            if (k.config != nullptr) pc.WriteFile("HORALINK.CFG", k.config);
            pc.machine.SetIrqLatency(k.irqLatency, uint32_t(run) + 1);
            SCOPED_TRACE(std::string(k.name) + " run " + std::to_string(run));
            ASSERT_EQ(pc.Run(), 0);
            const std::string& out = pc.machine.console;
            EXPECT_EQ(out.find("clock set to the"), std::string::npos) << out;
            EXPECT_EQ(out.find("clock not set"), std::string::npos) << out;
            EXPECT_EQ(pc.AsFoundReport(), "");
            TrueSecond t;
            ASSERT_TRUE(SecondSet(pc, &t));
            double cmos = CmosChangeErrorMs(pc.machine, t);
            // The CMOS clock shows the true second once it changes.
            pc.machine.AdvanceTo(pc.machine.rtc.NextUpdate() + 3000);
            EXPECT_EQ(CmosSecondOfDay(pc.machine), TrueSecondOfDay(t, pc.machine.Now()));
            for (int edge = 0; edge < 3; edge++) {
                double dos = DosEdgeErrorMs(pc.machine, t);
                EXPECT_LT(std::fabs(dos), 1.0) << "edge " << edge;
                p.dos.push_back(dos);
            }
            EXPECT_LT(std::fabs(cmos), 2.0);
            p.cmos.push_back(cmos);
        }
        printf(
            "%s: DOS tick edges - true, ms: median %.3f p99 %.3f max %.3f; CMOS second "
            "changes - true: median %.3f p99 %.3f max %.3f (%zu runs)\n",
            k.name, Percentile(p.dos, 0.5), Percentile(p.dos, 0.99), Percentile(p.dos, 1.0),
            Percentile(p.cmos, 0.5), Percentile(p.cmos, 0.99), Percentile(p.cmos, 1.0),
            p.cmos.size());
    }
}

// A shift that puts the second's start after its sentences (.GpsOffset
// -800: a receiver that sends a second's sentences before it), so that the
// instant handed over lies ahead of the call: at local midnight the restart's
// tick is the day's first, and never one before it. The same run at 15:30 is
// the control: both clocks land at the same place against true time, said
// the same way.
TEST(ClockPhase, AShiftAfterTheSentencesAtMidnightLandsAsAtAnyOtherTime) {
    struct Run {
        const char* name;
        int64_t utc;  // the first second named; the next is set
        int day;
    } runs[] = {
        {"local midnight", timeservice::UtcFromFields(2027, 3, 15, 4, 59, 59), 15},
        {"15:30 local", timeservice::UtcFromFields(2027, 3, 14, 20, 29, 59), 14},
    };
    double dos[2], cmos[2];
    for (int n = 0; n < 2; n++) {
        SCOPED_TRACE(runs[n].name);
        sim::GpsReceiverOptions o = GpsPc::Typical();
        o.startUtc = runs[n].utc;
        o.pps = sim::PpsLine::None;
        GpsPc pc(o);
        ASSERT_EQ(pc.Run(".Source gps\r\n.GpsOffset -800\r\n"), 0) << pc.machine.console;
        const std::string& out = pc.machine.console;
        EXPECT_EQ(out.find("clock set to the"), std::string::npos) << out;
        EXPECT_EQ(out.find("clock not set"), std::string::npos) << out;
        EXPECT_EQ(pc.AsFoundReport(), "");
        const int64_t utc = runs[n].utc + 1;
        const TrueSecond t = {((utc - 5 * 3600) % 86400 + 86400) % 86400,
                              pc.receiver.SecondStart(utc)};
        cmos[n] = CmosChangeErrorMs(pc.machine, t);
        dos[n] = DosEdgeErrorMs(pc.machine, t);
        EXPECT_EQ(pc.machine.DosDateNow().day, runs[n].day);
        EXPECT_EQ(pc.machine.rtc.Value(RTC_DAY), runs[n].day);
        // Both clocks behind true time by as much (the shift is not the
        // receiver's), and showing the second that ran there.
        const TrueSecond shifted = {
            t.secondOfDay, t.beganAt + uint64_t(int64_t(dos[n] * sim::kCyclesPerSecond / 1000))};
        pc.machine.AdvanceTo(pc.machine.rtc.NextUpdate() + 3000);
        EXPECT_EQ(CmosSecondOfDay(pc.machine), TrueSecondOfDay(shifted, pc.machine.Now()));
    }
    EXPECT_NEAR(dos[0], dos[1], 0.2);
    EXPECT_NEAR(cmos[0], cmos[1], 2.0);
    EXPECT_NEAR(remainder(dos[0] - cmos[0], 1000.0), 0.0, 2.0);
}

}  // namespace
