// How close the clock comes to the service's second: whole runs on the
// simulated PC with the service's second at random phases against the timer
// tick, random modem and line delays (the same each way) and random
// interrupt latency, for three codes side by side: the classic one, NIST's
// ACTS with the echo calibrating its advance, and ACTS without (the echo
// lost, so the advance stays at 45 ms and a "*" mark is taken).
//
// Per run it measures
//   lag:   the DOS set-time call against the true second (the classic
//          marker's, the instant ACTS's OTM should arrive),
//   above: that lag less what the code leaves by design, i.e. what the PC
//          adds: classic, the line and modem delay and three character
//          times (asterisk, CR, LF); ACTS calibrated, nothing; ACTS without
//          the echo, the delay and one character time less the 45 ms,
//   echo:  ACTS, from the OTM's receive interrupt to its echo leaving the
//          UART (the start bit),
//   set:   the DOS clock right after the call against the true local time,
//   held:  the same at a random instant within the next second, when the
//          clock has moved on in whole timer ticks.
// Seeded: the same seed gives the same figures.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bench/benchpc.h"

namespace {

using bench::CyclesToMs;
using sim::kCyclesPerSecond;

struct Range {
    double lo, hi;
};

enum Code { kClassic, kActs, kActsNoEcho, kCodes };
const char* const kCodeNames[kCodes] = {"classic", "nist", "nist-no-echo"};
const char* const kCodeTitles[kCodes] = {"classic code", "ACTS, echo calibrated",
                                         "ACTS, no echo (45 ms advance)"};

struct Options {
    int runs = 300;  // per code
    uint64_t seed = 1;
    Range modemMs{5, 50};
    Range lineMs{5, 50};
    double irqMaxMs = 1.0;
    const char* csv = nullptr;
};

// Reproducible on every standard library: only the engine's raw output,
// which the standard fixes, is used.
class Draw {
public:
    explicit Draw(uint64_t seed) : engine_(seed) {}
    double Unit() { return static_cast<double>(engine_() >> 11) / 9007199254740992.0; }
    double In(Range r) { return r.lo + (r.hi - r.lo) * Unit(); }
    uint32_t Word() { return static_cast<uint32_t>(engine_() >> 32); }

private:
    std::mt19937_64 engine_;
};

struct Sample {
    int code;
    int run;
    double phaseMs, modemMs, lineMs;
    int mark;  // which of the service's seconds was taken, from 0
    double lagMs, aboveMs, setMs, heldMs, echoMs;
};

const double kTickMs = 65536.0 * 1000.0 / kCyclesPerSecond;
const int kZoneHours = -5;  // the built-in TimeZone

bool ParseRange(const char* text, Range* r) {
    return sscanf(text, "%lf,%lf", &r->lo, &r->hi) == 2 && r->lo >= 0 && r->hi >= r->lo;
}

void Usage() {
    fprintf(stderr,
            "Usage: horalink-accuracy [--runs N] [--seed S] [--modem-ms LO,HI] [--line-ms LO,HI]\n"
            "                         [--irq-ms MAX] [--csv FILE]\n"
            "Whole runs of HoraLink on the simulated PC against the classic code, ACTS with\n"
            "the echo and ACTS without; prints the lag of the clock setting behind the true\n"
            "second and the DOS clock's error. Defaults: 300 runs per code, seed 1, modem\n"
            "5,50 ms and line 5,50 ms (each the same both ways), interrupt latency up to 1 ms.\n"
            "HORALINK_BENCH_SHOW_FAILURES=1 prints the console of each run that set no clock.\n");
}

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (v == nullptr) return false;
        i++;
        if (strcmp(a, "--runs") == 0) {
            o->runs = atoi(v);
            if (o->runs < 1) return false;
        } else if (strcmp(a, "--seed") == 0) {
            o->seed = strtoull(v, nullptr, 10);
        } else if (strcmp(a, "--modem-ms") == 0) {
            if (!ParseRange(v, &o->modemMs)) return false;
        } else if (strcmp(a, "--line-ms") == 0) {
            if (!ParseRange(v, &o->lineMs)) return false;
        } else if (strcmp(a, "--irq-ms") == 0) {
            o->irqMaxMs = atof(v);
            if (o->irqMaxMs < 0) return false;
        } else if (strcmp(a, "--csv") == 0) {
            o->csv = v;
        } else {
            return false;
        }
    }
    return true;
}

// One whole run; false when the program did not set the clock.
bool Measure(int code, int run, Draw& draw, const Options& o, Sample* s, double* floorMs) {
    s->code = code;
    s->run = run;
    s->phaseMs = 1000.0 * draw.Unit();
    s->modemMs = draw.In(o.modemMs);
    s->lineMs = draw.In(o.lineMs);
    const uint32_t irqSeed = draw.Word();
    const double heldAfter = draw.Unit();
    // Any second of the day but the ten minutes around midnight, so that
    // the set time falls anywhere within its timer tick.
    const int64_t localSecond = 600 + static_cast<int64_t>(draw.Unit() * (86400 - 1200));

    sim::TimeServiceOptions service;
    service.startUtc = sim::UtcSeconds(1995, 10, 10, 0, 0, 0) + localSecond - kZoneHours * 3600;
    service.phase =
        TestPc::kFirstPhase + static_cast<uint64_t>(s->phaseMs * kCyclesPerSecond / 1000);
    if (code != kClassic) service.code = sim::ServiceCode::Nist;
    service.calibrate = code == kActs;
    sim::LineDelays delays;
    delays.toCaller = static_cast<uint64_t>((s->modemMs + s->lineMs) * kCyclesPerSecond / 1000);
    delays.fromCaller = delays.toCaller;
    TestPc pc(sim::HayesScenario(), service);
    sim::DelayedLine line(&pc.service, delays);
    pc.ReachServiceThrough(&line);
    pc.machine.SetIrqLatency(static_cast<uint64_t>(o.irqMaxMs * kCyclesPerSecond / 1000), irqSeed);
    const int status = pc.Run();
    sim::Machine& m = pc.machine;
    if (status != 0 || m.dosTimeSets != 1) {
        if (getenv("HORALINK_BENCH_SHOW_FAILURES") != nullptr) {
            fprintf(stderr, "run %d: status %d\nconsole: %s\nsent on the line: %s\n", run, status,
                    m.console.c_str(), m.com1.SentText().c_str());
        }
        return false;
    }

    const sim::ClockTime set = sim::TimeFromTicks(m.dosTimeSetTicks);
    const int setSecond = (set.hour * 60 + set.minute) * 60 + set.second;
    sim::TimeMark mark{};
    s->mark = -1;
    for (int n = 0; n < 40 && s->mark < 0; n++) {
        if (!pc.service.Mark(n, &mark)) break;
        const int64_t local = ((mark.utc + kZoneHours * 3600) % 86400 + 86400) % 86400;
        if (local == setSecond) s->mark = n;
    }
    if (s->mark < 0) return false;

    const double charMs = CyclesToMs(static_cast<double>(m.com1.CharCycles()));
    *floorMs = 3 * charMs;
    s->lagMs = CyclesToMs(static_cast<double>(m.dosTimeSetAt) - mark.markerAt);
    const double delayMs = s->modemMs + s->lineMs;
    const double designMs[kCodes] = {delayMs + *floorMs, 0, delayMs + charMs - 45.0};
    s->aboveMs = s->lagMs - designMs[code];
    s->echoMs = 0;
    if (code != kClassic) {
        // The OTM taken is the last one received before the setting.
        const auto& rx = m.com1.Received();
        const auto& tx = m.com1.Sent();
        size_t i = rx.size();
        while (i > 0 && (rx[i - 1].time > m.dosTimeSetAt ||
                         (rx[i - 1].byte != '*' && rx[i - 1].byte != '#')))
            i--;
        if (i == 0) return false;
        const auto& otm = rx[i - 1];
        size_t j = 0;
        while (j < tx.size() && (tx[j].time < otm.time || tx[j].byte != otm.byte)) j++;
        if (j == tx.size()) return false;
        s->echoMs = CyclesToMs(static_cast<double>(tx[j].time - m.com1.CharCycles()) - otm.time);
    }
    // The true local time at an instant t is the set second plus t - S.
    auto errorAt = [&](uint64_t t, uint32_t ticks) {
        const double clock = ticks * kTickMs;
        const double truth =
            setSecond * 1000.0 + CyclesToMs(static_cast<double>(t) - mark.markerAt);
        return clock - truth;
    };
    s->setMs = errorAt(m.dosTimeSetAt, m.dosTimeSetTicks);
    // The run has gone on since (CMOS, hang-up); the tick count since the
    // setting has only been advanced by the timer.
    m.AdvanceBy(static_cast<uint64_t>(heldAfter * kCyclesPerSecond));
    if (m.MidnightFlag() || m.dosTimeSets != 1) return false;
    s->heldMs = errorAt(m.Now(), m.TickCount());
    return true;
}

struct Summary {
    double min, median, p99, max;
};

Summary Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    auto rank = [&](double p) {
        size_t k = static_cast<size_t>(p / 100.0 * v.size() + 0.999999);
        if (k < 1) k = 1;
        return v[std::min(k, v.size()) - 1];
    };
    return {v.front(), rank(50), rank(99), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        Usage();
        return 2;
    }
    // Each code runs the same draws, so the three series meet the same
    // phases and delays.
    std::vector<Sample> samples;
    int failed[kCodes] = {};
    double floorMs = 0;
    for (int code = 0; code < kCodes; code++) {
        Draw draw(o.seed);
        for (int run = 0; run < o.runs; run++) {
            Sample s{};
            if (Measure(code, run, draw, o, &s, &floorMs)) {
                samples.push_back(s);
            } else {
                failed[code]++;
            }
        }
    }
    if (samples.empty()) {
        fprintf(stderr, "horalink-accuracy: no run set the clock\n");
        return 1;
    }

    if (o.csv != nullptr) {
        FILE* f = fopen(o.csv, "w");
        if (f == nullptr) {
            perror(o.csv);
            return 1;
        }
        fprintf(
            f,
            "code,run,phase_ms,modem_ms,line_ms,mark,lag_ms,above_ms,set_error_ms,held_error_ms,"
            "echo_ms\n");
        for (const Sample& s : samples) {
            fprintf(f, "%s,%d,%.3f,%.3f,%.3f,%d,%.3f,%.3f,%.3f,%.3f,%.3f\n", kCodeNames[s.code],
                    s.run, s.phaseMs, s.modemMs, s.lineMs, s.mark, s.lagMs, s.aboveMs, s.setMs,
                    s.heldMs, s.echoMs);
        }
        fclose(f);
    }

    const double kTick = kTickMs;
    printf("HoraLink clock setting on the simulated PC: %d runs per code (seed %llu)\n", o.runs,
           static_cast<unsigned long long>(o.seed));
    printf(
        "1200 bit/s 8N1; modem delay %g-%g ms and line delay %g-%g ms, each the same both ways;\n"
        "interrupt latency 0-%g ms; service second at a random phase against the %.2f ms tick\n",
        o.modemMs.lo, o.modemMs.hi, o.lineMs.lo, o.lineMs.hi, o.irqMaxMs, kTick);
    printf("classic floor: three character times (asterisk, CR, LF) = %.2f ms\n", floorMs);
    auto row = [](const char* name, const std::vector<double>& v) {
        if (v.empty()) return;
        Summary x = Summarise(v);
        printf("  %-44s %8.2f %8.2f %8.2f %8.2f\n", name, x.min, x.median, x.p99, x.max);
    };
    for (int code = 0; code < kCodes; code++) {
        std::vector<double> lag, above, set, held, echo;
        int laterMarks = 0, runs = 0;
        for (const Sample& s : samples) {
            if (s.code != code) continue;
            runs++;
            lag.push_back(s.lagMs);
            above.push_back(s.aboveMs);
            set.push_back(s.setMs);
            held.push_back(s.heldMs);
            if (code != kClassic) echo.push_back(s.echoMs);
            if (s.mark > 0) laterMarks++;
        }
        printf("\n%s: %d runs set the clock, %d did not\n", kCodeTitles[code], runs, failed[code]);
        printf("  %-44s %8s %8s %8s %8s\n", "ms", "min", "median", "p99", "max");
        row("setting instant - true second", lag);
        row("  of it beyond what the code leaves", above);
        row("DOS clock - true time, right after setting", set);
        row("DOS clock - true time, within the next second", held);
        row("echo: OTM received to echo leaving the UART", echo);
        if (code == kClassic && laterMarks > 0)
            printf("  %d runs took a later second than the first\n", laterMarks);
    }
    return 0;
}
