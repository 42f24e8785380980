#pragma once
// A whole PC for runs of the program: the simulated machine with a Hayes
// modem on COM1 that reaches the simulated time service.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/driver.h"
#include "platform/sim/hayes.h"
#include "platform/sim/machine.h"
#include "platform/sim/timeservice.h"

class TestPc {
public:
    explicit TestPc(const sim::HayesScenario& modemScenario = sim::HayesScenario(),
                    const sim::TimeServiceOptions& serviceOptions = TypicalService())
        : modem(modemScenario), service(serviceOptions) {
        modem.SetRemoteService(&service);
        machine.AttachDevice(COM1_BASE, &modem);
        // The DOS clock a few minutes and a day off.
        machine.SetDosDate(1995, 10, 9);
        machine.SetDosTime(10, 41, 17);
        char pattern[] = "/tmp/horalink-run-XXXXXX";
        disk = mkdtemp(pattern);
        machine.diskRoot = disk;
    }
    ~TestPc() {
        std::error_code ignored;
        std::filesystem::remove_all(disk, ignored);
    }

    // The service's first second, 1995-10-10 15:44:59 UTC, comes once the
    // dialogue is over, so that its second line, 15:45:00, is the one taken
    // (the first mark of a call is never taken).
    static sim::TimeServiceOptions TypicalService() {
        sim::TimeServiceOptions o;
        o.startUtc = sim::UtcSeconds(1995, 10, 10, 15, 44, 59);
        o.phase = 5 * sim::kCyclesPerSecond / 2;
        return o;
    }

    int Run(std::vector<std::string> args = {}) {
        args.insert(args.begin(), "HORALINK");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        return machine.Run([&] { return ProgramMain(static_cast<int>(args.size()), argv.data()); });
    }

    void WriteFile(const std::string& name, const std::string& text) {
        FILE* f = fopen((disk + "/" + name).c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

    std::string ModemHeard() const {
        std::string s;
        for (const auto& b : modem.fromPc) s += static_cast<char>(b.value);
        return s;
    }

    sim::Machine machine;
    sim::HayesModem modem;
    sim::TimeService service;
    std::string disk;
};
