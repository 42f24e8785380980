#pragma once
// The one whole PC for runs of the program, for tests, fuzz targets and
// benchmarks alike: the simulated machine with a Hayes modem on COM1 that
// reaches the simulated time service, a DOS clock a few minutes and a day
// off, and a private folder as its disk. Free of any test framework.
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "app/driver.h"
#include "platform/sim/hayes.h"
#include "platform/sim/machine.h"
#include "platform/sim/timeservice.h"
#include "tests/support/tempdir.h"

class TestPc {
public:
    explicit TestPc(const sim::HayesScenario& modemScenario = sim::HayesScenario(),
                    const sim::TimeServiceOptions& serviceOptions = TypicalService())
        : modem(modemScenario), service(serviceOptions), disk(disk_.Path()) {
        modem.SetRemoteService(&service);
        machine.AttachDevice(COM1_BASE, &modem);
        machine.SetDosDate(1995, 10, 9);
        machine.SetDosTime(10, 41, 17);
        machine.diskRoot = disk;
    }

    // The service's first second, 1995-10-10 15:44:59 UTC, comes once the
    // dialogue is over, so that its second line, 15:45:00, is the one taken
    // (the first mark of a call is never taken).
    static constexpr uint64_t kFirstPhase = 5 * sim::kCyclesPerSecond / 2;
    static sim::TimeServiceOptions TypicalService() {
        sim::TimeServiceOptions o;
        o.startUtc = sim::UtcSeconds(1995, 10, 10, 15, 44, 59);
        o.phase = kFirstPhase;
        return o;
    }

    // Puts `remote` (a delaying line, say) between the modem and the service.
    void ReachServiceThrough(sim::RemoteService* remote) { modem.SetRemoteService(remote); }

    // HORALINK with these arguments; its exit status.
    int Run(std::vector<std::string> args = {}) {
        args.insert(args.begin(), "HORALINK");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        return machine.Run([&] { return ProgramMain(static_cast<int>(args.size()), argv.data()); });
    }

    void WriteFile(const std::string& name, const std::string& text) { disk_.Write(name, text); }
    std::string ReadFile(const std::string& name) const { return disk_.Read(name); }

    // What the modem received from the PC, commands and data alike.
    std::string ModemHeard() const {
        std::string s;
        for (const auto& b : modem.fromPc) s += static_cast<char>(b.value);
        return s;
    }
    // When the modem's CONNECT had reached the PC (its last character in), or
    // 0 when it never said it.
    uint64_t ConnectedAt() const {
        std::string toPc;
        for (const auto& b : modem.toPc) {
            toPc += static_cast<char>(b.value);
            if (toPc.size() >= 7 && toPc.compare(toPc.size() - 7, 7, "CONNECT") == 0) {
                return b.at + machine.com1.CharCycles();
            }
        }
        return 0;
    }
    // Empty when the program left the machine as it found it.
    std::string AsFoundReport() const { return machine.AsFoundReport(); }

    sim::Machine machine;
    sim::HayesModem modem;
    sim::TimeService service;

private:
    TempDir disk_;

public:
    const std::string disk;  // the folder that is the PC's current directory
};
