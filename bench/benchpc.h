#pragma once
// A PC for measured runs: the simulated machine with a Hayes modem on COM1
// that reaches the time service through a delaying line, and an empty
// folder as the current directory (so the built-in parameters apply).
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/driver.h"
#include "bench/delayedservice.h"
#include "platform/sim/hayes.h"
#include "platform/sim/machine.h"
#include "platform/sim/timeservice.h"

namespace bench {

// An empty folder for the runs' current directory, removed at exit.
inline const std::string& EmptyDisk() {
    static std::string path = [] {
        char pattern[] = "/tmp/horalink-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        std::string p = made != nullptr ? made : "/tmp";
        static std::string removal = p;
        atexit([] { rmdir(removal.c_str()); });
        return p;
    }();
    return path;
}

struct BenchPc {
    BenchPc(const sim::TimeServiceOptions& options, uint64_t lineDelay)
        : BenchPc(options, OneWay(lineDelay)) {}
    BenchPc(const sim::TimeServiceOptions& options, const sim::LineDelays& delays)
        : service(options), line(&service, delays) {
        modem.SetRemoteService(&line);
        machine.AttachDevice(COM1_BASE, &modem);
        machine.SetDosDate(1995, 10, 9);
        machine.SetDosTime(10, 41, 17);
        machine.diskRoot = EmptyDisk();
    }

    int Run() {
        char name[] = "HORALINK";
        char* argv[] = {name, nullptr};
        return machine.Run([&] { return ProgramMain(1, argv); });
    }

    static sim::LineDelays OneWay(uint64_t toCaller) {
        sim::LineDelays d;
        d.toCaller = toCaller;
        return d;
    }

    sim::Machine machine;
    sim::HayesModem modem;
    sim::TimeService service;
    DelayedService line;
};

// Phase of the service's first second after the answer that lets the
// dialogue finish first, so that a line of the first seconds is taken.
constexpr uint64_t kFirstPhase = 5 * sim::kCyclesPerSecond / 2;

inline double CyclesToMs(double cycles) { return cycles * 1000.0 / sim::kCyclesPerSecond; }

}  // namespace bench
