// How close the clock comes to the service's second: whole runs on the
// simulated PC, case by case, for the classic code and NIST's ACTS (echo
// calibrated) side by side, with the same draws for each code: the service's
// second at a random phase against the timer tick and a random time of day,
// random interrupt latency, and the case's line:
//   symmetric  modem 5-50 ms + line 5-50 ms, the same both ways
//   5/50       5 ms out (service to caller), 50 ms back
//   50/5       50 ms out, 5 ms back
//   drawn      out and back drawn on their own, 10-100 ms each
//   jitter     symmetric, each character ±10 ms (uniform, order kept)
//   drift      symmetric, each way drifting by -2 to +2 ms per second
//   long       150-300 ms one way, the same both ways
// The symmetric case also runs ACTS without the echo (the advance stays at
// 45 ms and a "*" mark is taken). Then a GPS receiver on COM1 instead of the
// modem (platform/sim/gpsreceiver: RMC and GGA at 4800 bit/s, its seconds
// at a random phase and time of day):
//   pps        its pulse on DCD at the true second, the sentences 100-140 ms
//              after it
//   pps-prompt the same with no interrupt latency
//   sentences  no pulse, the sentences 100 ms after the second, .GpsOffset 100
//   gps20      no pulse, 100 ms ±20 (uniform), .GpsOffset 100
//   gps50      the same ±50 ms
//
// Per run it measures
//   dos:    the DOS clock's phase at its first timer edges after the run:
//           the edge's instant against the instant its tick count stands
//           for (count x 65536 / 1,193,180 s after local midnight, true
//           time); what the user's clock holds,
//   lag:    the DOS set-time call against the true second it sets (the
//           classic marker's, the instant ACTS's OTM should arrive); the
//           clocks are put in phase from the mark, so this is when the call
//           came, not what the clocks keep,
//   beyond: how late the DOS clock is (its phase, negated) less what the
//           line leaves by design: classic, the delay out (the program
//           takes the asterisk's own character time off); ACTS, half the
//           difference of the delays out and back at the setting (no echo
//           sees it); ACTS without the echo, the delay out and one
//           character time less the 45 ms; GPS without the pulse, how much
//           later than .GpsOffset the set second's sentences began (their
//           jitter); with the pulse there is none,
//   echo:   ACTS, from the OTM's receive interrupt to its echo leaving the
//           UART (the start bit),
//   cmos:   the CMOS clock's phase at its first second change after those
//           edges as a reader sees it (register A and the seconds polled
//           through the ports until UIP reads clear and the seconds have
//           changed, as the BIOS reads it): the second it then shows against
//           true time at that instant (the simulated MC146818's divider
//           chain and 1,984 us update cycle; whole seconds wrong count in
//           full).
// ACTS's setting is the program's own estimate over its "#" seconds
// (sources/markestimate), so lag and beyond are of that estimate.
// Seeded: each run's draws come from the seed, the case and the run alone.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench/benchpc.h"
#include "sources/markestimate.h"
#include "tests/support/clockphase.h"
#include "tests/support/gpspc.h"

namespace {

using bench::CyclesToMs;
using sim::kCyclesPerSecond;

constexpr double kMsCycles = kCyclesPerSecond / 1000.0;

struct Range {
    double lo, hi;
};

enum Code { kClassic, kActs, kActsNoEcho, kGps, kCodes };
const char* const kCodeNames[kCodes] = {"classic", "nist", "nist-no-echo", "gps"};
const char* const kCodeTitles[kCodes] = {"classic code", "ACTS, echo calibrated",
                                         "ACTS, no echo (45 ms advance)", "GPS, 4800 bit/s NMEA"};

enum CaseKind { kSymmetric, kFixed, kDrawn, kJitter, kDrift, kLong, kGpsPps, kGpsSentences };
struct Case {
    const char* name;
    const char* title;
    CaseKind kind;
    double outMs, backMs;  // kFixed; kGpsSentences: the jitter's half width
    bool noEcho;           // also ACTS without the echo
};
const Case kCases[] = {
    {"symmetric", "modem + line delay, the same both ways", kSymmetric, 0, 0, true},
    {"5/50", "5 ms out, 50 ms back", kFixed, 5, 50, false},
    {"50/5", "50 ms out, 5 ms back", kFixed, 50, 5, false},
    {"drawn", "out and back drawn on their own, 10-100 ms", kDrawn, 0, 0, false},
    {"jitter", "the same both ways, ±10 ms a character", kJitter, 0, 0, false},
    {"drift", "the same both ways, each drifting -2 to +2 ms/s", kDrift, 0, 0, false},
    {"long", "150-300 ms one way, the same both ways", kLong, 0, 0, false},
    {"pps",
     "receiver: 100 ms pulse on DCD, taken at its rising (leading) edge; one RMC and GGA burst a "
     "second, 100-140 ms after it",
     kGpsPps, 0, 0, false},
    {"pps-prompt", "the same, no interrupt latency", kGpsPps, 0, 0, false},
    {"sentences", "receiver: no pulse; one RMC and GGA burst a second, at 100 ms, .GpsOffset 100",
     kGpsSentences, 0, 0, false},
    {"gps20", "receiver: no pulse; one RMC and GGA burst a second, at 100 ±20 ms, .GpsOffset 100",
     kGpsSentences, 20, 0, false},
    {"gps50", "receiver: no pulse; one RMC and GGA burst a second, at 100 ±50 ms, .GpsOffset 100",
     kGpsSentences, 50, 0, false},
};
bool IsGps(const Case& c) { return c.kind == kGpsPps || c.kind == kGpsSentences; }
constexpr int kCaseCount = sizeof kCases / sizeof kCases[0];

// The DOS clock's phase is taken at this many timer edges after each run.
constexpr int kEdges = 4;

struct Options {
    int runs = 300;  // per case and code
    uint64_t seed = 1;
    Range modemMs{5, 50};
    Range lineMs{5, 50};
    double irqMaxMs = 1.0;
    const char* only = nullptr;  // one case
    const char* csv = nullptr;
    const char* table = nullptr;  // the README's table, Markdown
    int jobs = 1;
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

uint64_t Mix(uint64_t x) {  // splitmix64's finaliser
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

struct Sample {
    int caseIndex, code, run;
    bool ok;
    double phaseMs, outMs, backMs;  // the delays at the setting
    int mark;                       // which of the service's seconds was taken, from 0
    double lagMs, beyondMs, echoMs, charMs;
    double dosMs[kEdges];
    double cmosMs;
};

const double kTickMs = 65536.0 * 1000.0 / kCyclesPerSecond;
const int kZoneHours = -5;  // the built-in TimeZone

bool ParseRange(const char* text, Range* r) {
    return sscanf(text, "%lf,%lf", &r->lo, &r->hi) == 2 && r->lo >= 0 && r->hi >= r->lo;
}

void Usage() {
    fprintf(stderr,
            "Usage: horalink-accuracy [--runs N] [--seed S] [--case NAME] [--modem-ms LO,HI]\n"
            "                         [--line-ms LO,HI] [--irq-ms MAX] [--jobs N] [--csv FILE]\n"
            "                         [--table FILE]\n"
            "Whole runs of HoraLink on the simulated PC, case by case (symmetric, 5/50, 50/5,\n"
            "drawn, jitter, drift, long), the classic code and ACTS side by side, then a GPS\n"
            "receiver (pps, pps-prompt, sentences, gps20, gps50); prints the\n"
            "DOS clock's phase at its tick edges and the CMOS clock's at its second change\n"
            "after the run, and the setting instant against the true second. Defaults: 300 runs "
            "per case and code, seed 1, modem 5,50 ms and\n"
            "line 5,50 ms for the symmetric cases, interrupt latency up to 1 ms, one job.\n"
            "--table writes the README's table. HORALINK_BENCH_SHOW_FAILURES=1 prints the\n"
            "console of each run that set no clock.\n");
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
        } else if (strcmp(a, "--case") == 0) {
            o->only = v;
            bool known = false;
            for (const Case& c : kCases) known = known || strcmp(c.name, v) == 0;
            if (!known) return false;
        } else if (strcmp(a, "--modem-ms") == 0) {
            if (!ParseRange(v, &o->modemMs)) return false;
        } else if (strcmp(a, "--line-ms") == 0) {
            if (!ParseRange(v, &o->lineMs)) return false;
        } else if (strcmp(a, "--irq-ms") == 0) {
            o->irqMaxMs = atof(v);
            if (o->irqMaxMs < 0) return false;
        } else if (strcmp(a, "--jobs") == 0) {
            o->jobs = atoi(v);
            if (o->jobs < 1) return false;
        } else if (strcmp(a, "--csv") == 0) {
            o->csv = v;
        } else if (strcmp(a, "--table") == 0) {
            o->table = v;
        } else {
            return false;
        }
    }
    return true;
}

uint64_t Cycles(double ms) { return static_cast<uint64_t>(ms * kMsCycles); }

// The case's line for one run, from its draws.
sim::LineDelays CaseLine(const Case& c, Draw& draw, const Options& o) {
    sim::LineDelays d;
    d.seed = draw.Word();
    const double symmetric = draw.In(o.modemMs) + draw.In(o.lineMs);
    const double longWay = draw.In({150, 300});
    const double driftOut = draw.In({-2, 2}), driftBack = draw.In({-2, 2});
    switch (c.kind) {
    case kSymmetric: d.toCaller = d.fromCaller = Cycles(symmetric); break;
    case kFixed:
        d.toCaller = Cycles(c.outMs);
        d.fromCaller = Cycles(c.backMs);
        break;
    case kDrawn:
        // Drawn by the line at the answer, from its seed.
        d.down = {Cycles(10), Cycles(100), 0};
        d.up = d.down;
        break;
    case kJitter:
        d.toCaller = d.fromCaller = Cycles(symmetric - 10);
        d.jitter = Cycles(20);
        break;
    case kDrift:
        d.down = {Cycles(symmetric), 0, static_cast<int64_t>(driftOut * kMsCycles)};
        d.up = {Cycles(symmetric), 0, static_cast<int64_t>(driftBack * kMsCycles)};
        break;
    case kLong: d.toCaller = d.fromCaller = Cycles(longWay); break;
    default: break;
    }
    return d;
}

// The DOS clock against true local time (ms since midnight, true at `t`
// for truthMs(t)) at the next kEdges timer edges: the tick count the edge
// brings against the instant that count stands for. Read from outside the
// timer model, so that it measures any model of it.
template <typename Truth>
bool DosPhases(sim::Machine& m, Truth truthMs, double* out) {
    for (int k = 0; k < kEdges; k++) {
        const uint64_t edge = m.NextTickTime();
        // Half a tick on: the interrupt has been taken, the next edge not.
        m.AdvanceTo(edge + sim::kCyclesPerTick / 2);
        if (m.MidnightFlag()) return false;
        out[k] = m.TickCount() * kTickMs - truthMs(edge);
    }
    return true;
}

// One whole run with the receiver: the same draws for the phase, the time
// of day and the interrupt latency as a modem run.
bool MeasureGps(const Case& c, Draw& draw, const Options& o, Sample* s) {
    s->phaseMs = 1000.0 * draw.Unit();
    const uint32_t irqSeed = draw.Word();
    const int64_t localSecond = 600 + static_cast<int64_t>(draw.Unit() * (86400 - 1200));
    sim::GpsReceiverOptions r = GpsPc::Typical();
    r.startUtc = sim::UtcSeconds(2027, 3, 14, 0, 0, 0) + localSecond - kZoneHours * 3600;
    r.startAt = static_cast<uint64_t>((300 + s->phaseMs) * kMsCycles);
    r.seed = draw.Word();
    const uint64_t rtcPhase = static_cast<uint64_t>(draw.Unit() * kCyclesPerSecond);
    std::string config = ".Source gps\r\n";
    double offsetMs = 100;
    if (c.kind == kGpsPps) {
        r.offset = Cycles(100);
        r.jitter = Cycles(40);
        config += ".Pps dcd\r\n";
    } else {
        r.pps = sim::PpsLine::None;
        r.offset = Cycles(offsetMs - c.outMs);
        r.jitter = Cycles(2 * c.outMs);
        config += ".GpsOffset 100\r\n";
    }
    GpsPc pc(r);
    sim::Machine& m = pc.machine;
    m.rtc.SetNextUpdate(rtcPhase);
    const double irqMs = strcmp(c.name, "pps-prompt") == 0 ? 0 : o.irqMaxMs;
    m.SetIrqLatency(static_cast<uint64_t>(irqMs * kCyclesPerSecond / 1000), irqSeed);
    const int status = pc.Run(config);
    if (status != 0 || m.dosTimeSets != 1) {
        if (getenv("HORALINK_BENCH_SHOW_FAILURES") != nullptr) {
            fprintf(stderr, "%s run %d: status %d\nconsole: %s\n", c.name, s->run, status,
                    m.console.c_str());
        }
        return false;
    }
    // The second set: the one running at the DOS call.
    const int64_t utc =
        r.startUtc + static_cast<int64_t>((m.dosTimeSetAt - r.startAt) / kCyclesPerSecond);
    const uint64_t began = pc.receiver.SecondStart(utc);
    s->mark = 0;
    s->charMs = CyclesToMs(static_cast<double>(pc.receiver.CharCycles()));
    s->lagMs = CyclesToMs(static_cast<double>(m.dosTimeSetAt) - began);
    // The jitter of the sentences whose first character the clock was set
    // from: how much later than .GpsOffset it began. A second is judged when
    // the next second's sentences come, so that is the burst before the last
    // one begun by the DOS call.
    double jitterMs = 0;
    if (c.kind == kGpsSentences) {
        const sim::GpsReceiver::Burst* judged = nullptr;
        const sim::GpsReceiver::Burst* latest = nullptr;
        for (const auto& b : pc.receiver.bursts) {
            if (b.firstByte >= m.dosTimeSetAt) break;
            judged = latest;
            latest = &b;
        }
        if (judged == nullptr) return false;
        jitterMs = CyclesToMs(static_cast<double>(judged->firstByte) -
                              static_cast<double>(pc.receiver.SecondStart(judged->utc))) -
                   offsetMs;
    }
    const double secondMs = ((utc + kZoneHours * 3600) % 86400 + 86400) % 86400 * 1000.0;
    auto truthMs = [&](uint64_t t) {
        return secondMs + CyclesToMs(static_cast<double>(t) - static_cast<double>(began));
    };
    if (!DosPhases(m, truthMs, s->dosMs)) return false;
    s->beyondMs = -s->dosMs[0] - jitterMs;
    const uint64_t change = CmosNextSecondReadAt(m);
    if (change == UINT64_MAX) return false;
    s->cmosMs = CmosSecondOfDay(m) * 1000.0 - truthMs(change);
    s->ok = true;
    return true;
}

// One whole run; false when the program did not set the clock.
bool Measure(int caseIndex, int code, int run, const Options& o, Sample* s) {
    const Case& c = kCases[caseIndex];
    Draw draw(Mix(Mix(o.seed) ^ Mix(static_cast<uint64_t>(caseIndex) << 32 | run)));
    s->caseIndex = caseIndex;
    s->code = code;
    s->run = run;
    if (IsGps(c)) return MeasureGps(c, draw, o, s);
    s->phaseMs = 1000.0 * draw.Unit();
    const uint32_t irqSeed = draw.Word();
    // Any second of the day but the ten minutes around midnight, so that
    // the set time falls anywhere within its timer tick.
    const int64_t localSecond = 600 + static_cast<int64_t>(draw.Unit() * (86400 - 1200));
    const sim::LineDelays delays = CaseLine(c, draw, o);

    sim::TimeServiceOptions service;
    service.startUtc = sim::UtcSeconds(1995, 10, 10, 0, 0, 0) + localSecond - kZoneHours * 3600;
    service.phase =
        TestPc::kFirstPhase + static_cast<uint64_t>(s->phaseMs * kCyclesPerSecond / 1000);
    if (code != kClassic) service.code = sim::ServiceCode::Nist;
    service.calibrate = code == kActs;
    TestPc pc(sim::HayesScenario(), service);
    sim::DelayedLine line(&pc.service, delays);
    pc.ReachServiceThrough(&line);
    pc.machine.SetIrqLatency(static_cast<uint64_t>(o.irqMaxMs * kCyclesPerSecond / 1000), irqSeed);
    const int status = pc.Run();
    sim::Machine& m = pc.machine;
    if (status != 0 || m.dosTimeSets != 1) {
        if (getenv("HORALINK_BENCH_SHOW_FAILURES") != nullptr) {
            fprintf(stderr, "%s run %d: status %d\nconsole: %s\nsent on the line: %s\n", c.name,
                    run, status, m.console.c_str(), m.com1.SentText().c_str());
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
    s->charMs = charMs;
    const double jitterMs = CyclesToMs(static_cast<double>(delays.jitter));
    s->outMs = CyclesToMs(static_cast<double>(line.DelayToCaller(m.dosTimeSetAt))) + jitterMs / 2;
    s->backMs =
        CyclesToMs(static_cast<double>(line.DelayFromCaller(m.dosTimeSetAt))) + jitterMs / 2;
    s->lagMs = CyclesToMs(static_cast<double>(m.dosTimeSetAt) - mark.markerAt);
    // What the line leaves in the clock: classic, the delay out (the
    // asterisk's own character time is taken off); ACTS, half the
    // asymmetry; without the echo the delay out and the OTM's character
    // time less the 45 ms.
    const double designMs[kCodes] = {s->outMs, (s->outMs - s->backMs) / 2,
                                     s->outMs + charMs - 45.0};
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
    // True local time: the set second at its mark, one second a second.
    const double secondMs = ((mark.utc + kZoneHours * 3600) % 86400 + 86400) % 86400 * 1000.0;
    auto truthMs = [&](uint64_t t) {
        return secondMs + CyclesToMs(static_cast<double>(t) - mark.markerAt);
    };
    if (!DosPhases(m, truthMs, s->dosMs)) return false;
    // The clock keeps the second as the program took it: as late as its
    // edges are behind.
    s->beyondMs = -s->dosMs[0] - designMs[code];
    // As a reader sees it: the second it shows once it can be read.
    const uint64_t change = CmosNextSecondReadAt(m);
    if (change == UINT64_MAX) return false;
    s->cmosMs = CmosSecondOfDay(m) * 1000.0 - truthMs(change);
    s->ok = true;
    return true;
}

// median (signed), and the 99th percentile and the largest of the size.
struct Summary {
    double median, p99, max;
};

double Rank(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    size_t k = static_cast<size_t>(p / 100.0 * v.size() + 0.999999);
    if (k < 1) k = 1;
    return v[std::min(k, v.size()) - 1];
}

Summary Summarise(const std::vector<double>& v) {
    std::vector<double> size;
    for (double x : v) size.push_back(std::fabs(x));
    return {Rank(v, 50), Rank(size, 99), Rank(size, 100)};
}

struct Series {
    std::vector<double> dos, cmos, lag, beyond, echo;
    int runs = 0, failed = 0;
};

// The runs of every case and code, in `jobs` processes (the simulated PC
// and the program are one per process); the same samples in the same order
// whatever the jobs.
std::vector<Sample> RunAll(const Options& o) {
    struct Job {
        int caseIndex, code, run;
    };
    std::vector<Job> work;
    for (int ci = 0; ci < kCaseCount; ci++) {
        if (o.only != nullptr && strcmp(o.only, kCases[ci].name) != 0) continue;
        for (int code = 0; code < kCodes; code++) {
            if (code == kActsNoEcho && !kCases[ci].noEcho) continue;
            if ((code == kGps) != IsGps(kCases[ci])) continue;
            for (int run = 0; run < o.runs; run++) work.push_back({ci, code, run});
        }
    }
    std::vector<Sample> samples(work.size());
    const int jobs = std::min<int>(o.jobs, static_cast<int>(work.size()));
    std::vector<int> pipes, pids;
    for (int j = 0; j < jobs; j++) {
        int fd[2];
        if (pipe(fd) != 0) {
            perror("pipe");
            exit(1);
        }
        fflush(nullptr);
        const int pid = fork();
        if (pid < 0) {
            perror("fork");
            exit(1);
        }
        if (pid == 0) {
            close(fd[0]);
            for (size_t i = j; i < work.size(); i += jobs) {
                Sample s{};
                Measure(work[i].caseIndex, work[i].code, work[i].run, o, &s);
                s.caseIndex = work[i].caseIndex;
                s.code = work[i].code;
                s.run = work[i].run;
                const char* p = reinterpret_cast<const char*>(&s);
                for (size_t left = sizeof s; left > 0;) {
                    const ssize_t n = write(fd[1], p, left);
                    if (n <= 0) _exit(1);
                    p += n;
                    left -= static_cast<size_t>(n);
                }
            }
            _exit(0);
        }
        close(fd[1]);
        pipes.push_back(fd[0]);
        pids.push_back(pid);
    }
    // Each job's samples in its order; the pipes are read in turn so that
    // none fills.
    std::vector<size_t> next(jobs);
    for (int j = 0; j < jobs; j++) next[j] = j;
    for (bool more = true; more;) {
        more = false;
        for (int j = 0; j < jobs; j++) {
            if (next[j] >= work.size()) continue;
            char* p = reinterpret_cast<char*>(&samples[next[j]]);
            for (size_t left = sizeof(Sample); left > 0;) {
                const ssize_t n = read(pipes[j], p, left);
                if (n <= 0) {
                    fprintf(stderr, "horalink-accuracy: a job ended early\n");
                    exit(1);
                }
                p += n;
                left -= static_cast<size_t>(n);
            }
            next[j] += jobs;
            more = true;
        }
    }
    for (int j = 0; j < jobs; j++) {
        close(pipes[j]);
        int status = 0;
        waitpid(pids[j], &status, 0);
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        Usage();
        return 2;
    }
    const std::vector<Sample> samples = RunAll(o);

    Series series[kCaseCount][kCodes];
    double charMs = 0;
    bool any = false;
    for (const Sample& s : samples) {
        Series& x = series[s.caseIndex][s.code];
        if (!s.ok) {
            x.failed++;
            continue;
        }
        any = true;
        if (s.code != kGps) charMs = s.charMs;
        x.runs++;
        for (double d : s.dosMs) x.dos.push_back(d);
        x.cmos.push_back(s.cmosMs);
        x.lag.push_back(s.lagMs);
        if (s.code != kGps || kCases[s.caseIndex].kind != kGpsPps) x.beyond.push_back(s.beyondMs);
        if (s.code == kActs || s.code == kActsNoEcho) x.echo.push_back(s.echoMs);
    }
    if (!any) {
        fprintf(stderr, "horalink-accuracy: no run set the clock\n");
        return 1;
    }

    if (o.csv != nullptr) {
        FILE* f = fopen(o.csv, "w");
        if (f == nullptr) {
            perror(o.csv);
            return 1;
        }
        fprintf(f, "case,code,run,phase_ms,out_ms,back_ms,mark,lag_ms,beyond_ms,echo_ms");
        for (int k = 0; k < kEdges; k++) fprintf(f, ",dos%d_ms", k + 1);
        fprintf(f, ",cmos_ms\n");
        for (const Sample& s : samples) {
            if (!s.ok) continue;
            fprintf(f, "%s,%s,%d,%.3f,%.3f,%.3f,%d,%.3f,%.3f,%.3f", kCases[s.caseIndex].name,
                    kCodeNames[s.code], s.run, s.phaseMs, s.outMs, s.backMs, s.mark, s.lagMs,
                    s.beyondMs, s.echoMs);
            for (double d : s.dosMs) fprintf(f, ",%.3f", d);
            fprintf(f, ",%.3f\n", s.cmosMs);
        }
        fclose(f);
    }

    printf("HoraLink clock setting on the simulated PC: %d runs per case and code (seed %llu)\n",
           o.runs, static_cast<unsigned long long>(o.seed));
    printf(
        "1200 bit/s 8N1 (%.2f ms a character); interrupt latency 0-%g ms; symmetric cases: modem\n"
        "%g-%g ms + line %g-%g ms; the service's second at a random phase against the %.2f ms\n"
        "tick; ACTS set by its estimate over up to %d \"#\" seconds. GPS: 4800 bit/s, RMC\n"
        "and GGA, the receiver's seconds at a random phase. |p99| and |max| are of the size.\n",
        charMs, o.irqMaxMs, o.modemMs.lo, o.modemMs.hi, o.lineMs.lo, o.lineMs.hi, kTickMs,
        kMarkSeconds);
    auto row = [](const char* name, const std::vector<double>& v) {
        if (v.empty()) return;
        const Summary x = Summarise(v);
        printf("    %-46s %8.2f %8.2f %8.2f %8.2f %8.2f\n", name, Rank(v, 0), x.median,
               Rank(v, 100), x.p99, x.max);
    };
    const char* beyondName[kCodes] = {
        "  of it beyond what the code leaves", "  of it beyond half the asymmetry",
        "  of it beyond what the code leaves", "DOS clock late beyond the sentences' jitter"};
    for (int ci = 0; ci < kCaseCount; ci++) {
        bool ran = false;
        for (int code = 0; code < kCodes; code++) {
            ran = ran || series[ci][code].runs + series[ci][code].failed > 0;
        }
        if (!ran) continue;
        printf("\n%s: %s\n", kCases[ci].name, kCases[ci].title);
        for (int code = 0; code < kCodes; code++) {
            const Series& x = series[ci][code];
            if (x.runs + x.failed == 0) continue;
            printf("  %s: %d runs set the clock, %d did not\n", kCodeTitles[code], x.runs,
                   x.failed);
            printf("    %-46s %8s %8s %8s %8s %8s\n", "ms", "min", "median", "max", "|p99|",
                   "|max|");
            row("DOS clock - true time at its tick edges", x.dos);
            row("CMOS clock - true time at its second change", x.cmos);
            row("setting instant - true second", x.lag);
            row(beyondName[code], x.beyond);
            row("echo: OTM received to echo leaving the UART", x.echo);
        }
    }

    if (o.table != nullptr) {
        FILE* f = fopen(o.table, "w");
        if (f == nullptr) {
            perror(o.table);
            return 1;
        }
        fprintf(f,
                "| line | code | DOS clock at its tick edges | CMOS clock at its second changes | "
                "setting instant - true second | of it beyond what the line leaves |\n"
                "|---|---|---|---|---|---|\n");
        // The pulse's figures are fractions of a millisecond.
        int digits = 1;
        auto cell = [f, &digits](const std::vector<double>& v) {
            if (v.empty()) {
                fprintf(f, " |");
                return;
            }
            const Summary x = Summarise(v);
            fprintf(f, " %.*f / %.*f / %.*f |", digits, x.median, digits, x.p99, digits, x.max);
        };
        for (int ci = 0; ci < kCaseCount; ci++) {
            for (int code = 0; code < kCodes; code++) {
                const Series& x = series[ci][code];
                if (x.runs == 0) continue;
                digits = kCases[ci].kind == kGpsPps ? 2 : 1;
                fprintf(f, "| %s | %s |", kCases[ci].title, kCodeTitles[code]);
                cell(x.dos);
                cell(x.cmos);
                cell(x.lag);
                cell(x.beyond);
                fprintf(f, "\n");
            }
        }
        fclose(f);
    }
    return 0;
}
