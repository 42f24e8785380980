// How close the clock comes to the service's second: whole runs on the
// simulated PC with the service's second at random phases against the timer
// tick, random modem and line delays and random interrupt latency.
//
// Per run it measures
//   lag:   the DOS set-time call against the true second (the marker's),
//   above: that lag less the line and modem delay and the floor of three
//          character times (asterisk, CR, LF), i.e. what the PC adds,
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

struct Options {
    int runs = 500;
    uint64_t seed = 1;
    Range modemMs{5, 30};
    Range lineMs{1, 20};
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
    int run;
    double phaseMs, modemMs, lineMs;
    int mark;  // which of the service's seconds was taken, from 0
    double lagMs, aboveMs, setMs, heldMs;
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
            "Whole runs of HoraLink on the simulated PC; prints the lag of the clock setting\n"
            "behind the service's second and the DOS clock's error. Defaults: 500 runs, seed 1,\n"
            "modem 5,30 ms, line 1,20 ms, interrupt latency up to 1 ms.\n"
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
bool Measure(int run, Draw& draw, const Options& o, Sample* s, double* floorMs) {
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
    service.phase = TestPc::kFirstPhase + static_cast<uint64_t>(s->phaseMs * kCyclesPerSecond / 1000);
    const uint64_t delay = static_cast<uint64_t>((s->modemMs + s->lineMs) * kCyclesPerSecond / 1000);
    TestPc pc(sim::HayesScenario(), service);
    bench::DelayedService line(&pc.service, delay);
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
    for (int n = 0; n < 30 && s->mark < 0; n++) {
        if (!pc.service.Mark(n, &mark)) break;
        const int64_t local = ((mark.utc + kZoneHours * 3600) % 86400 + 86400) % 86400;
        if (local == setSecond) s->mark = n;
    }
    if (s->mark < 0) return false;

    *floorMs = CyclesToMs(3.0 * m.com1.CharCycles());
    s->lagMs = CyclesToMs(static_cast<double>(m.dosTimeSetAt) - mark.markerAt);
    s->aboveMs = s->lagMs - s->modemMs - s->lineMs - *floorMs;
    // The true local time at an instant t is the set second plus t - S.
    auto errorAt = [&](uint64_t t, uint32_t ticks) {
        const double clock = ticks * kTickMs;
        const double truth = setSecond * 1000.0 + CyclesToMs(static_cast<double>(t) - mark.markerAt);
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
    Draw draw(o.seed);
    std::vector<Sample> samples;
    int failed = 0;
    double floorMs = 0;
    for (int run = 0; run < o.runs; run++) {
        Sample s{};
        if (Measure(run, draw, o, &s, &floorMs)) {
            samples.push_back(s);
        } else {
            failed++;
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
        fprintf(f, "run,phase_ms,modem_ms,line_ms,mark,lag_ms,above_ms,set_error_ms,held_error_ms\n");
        for (const Sample& s : samples) {
            fprintf(f, "%d,%.3f,%.3f,%.3f,%d,%.3f,%.3f,%.3f,%.3f\n", s.run, s.phaseMs, s.modemMs,
                    s.lineMs, s.mark, s.lagMs, s.aboveMs, s.setMs, s.heldMs);
        }
        fclose(f);
    }

    std::vector<double> lag, above, set, held;
    int laterMarks = 0;
    for (const Sample& s : samples) {
        lag.push_back(s.lagMs);
        above.push_back(s.aboveMs);
        set.push_back(s.setMs);
        held.push_back(s.heldMs);
        if (s.mark > 0) laterMarks++;
    }
    printf("HoraLink clock setting on the simulated PC: %zu runs (seed %llu), %d without a setting\n",
           samples.size(), static_cast<unsigned long long>(o.seed), failed);
    printf("1200 bit/s 8N1; modem delay %g-%g ms, line delay %g-%g ms, interrupt latency 0-%g ms,\n"
           "service second at a random phase against the %.2f ms timer tick\n",
           o.modemMs.lo, o.modemMs.hi, o.lineMs.lo, o.lineMs.hi, o.irqMaxMs, kTickMs);
    printf("floor: three character times (asterisk, CR, LF) = %.2f ms\n\n", floorMs);
    printf("%-46s %8s %8s %8s %8s\n", "ms", "min", "median", "p99", "max");
    auto row = [](const char* name, const std::vector<double>& v) {
        Summary x = Summarise(v);
        printf("%-46s %8.2f %8.2f %8.2f %8.2f\n", name, x.min, x.median, x.p99, x.max);
    };
    row("setting instant - true second", lag);
    row("  of it beyond line, modem and floor", above);
    row("DOS clock - true time, right after setting", set);
    row("DOS clock - true time, within the next second", held);
    if (laterMarks > 0) printf("\n%d runs took a later second than the first\n", laterMarks);
    return 0;
}
