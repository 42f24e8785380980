#pragma once
// The whole PC with a GPS receiver on COM1 instead of the modem: a DOS
// clock months off, the program's file saying .Source gps. Free of any
// test framework.
#include <stdint.h>

#include <string>
#include <vector>

#include "app/driver.h"
#include "platform/sim/gpsreceiver.h"
#include "platform/sim/machine.h"
#include "tests/support/tempdir.h"
#include "timecode/serviceline.h"

class GpsPc {
public:
    // 2027-03-14 15:30:00 UTC begins 0.3 s into the run.
    static sim::GpsReceiverOptions Typical() {
        sim::GpsReceiverOptions o;
        o.startUtc = timeservice::UtcFromFields(2027, 3, 14, 15, 30, 0);
        o.startAt = sim::MillisecondsToCycles(300);
        return o;
    }

    explicit GpsPc(const sim::GpsReceiverOptions& options = Typical())
        : receiver(options), disk(disk_.Path()) {
        machine.AttachDevice(COM1_BASE, &receiver);
        machine.SetDosDate(2026, 12, 31);
        machine.SetDosTime(23, 58, 10);
        machine.diskRoot = disk;
    }

    // HORALINK with `config` as its file; its exit status.
    int Run(const std::string& config) {
        disk_.Write("HORALINK.CFG", config);
        std::string name = "HORALINK";
        char* argv[] = {&name[0], nullptr};
        return machine.Run([&] { return ProgramMain(1, argv); });
    }

    std::string AsFoundReport() const { return machine.AsFoundReport(); }

    sim::Machine machine;
    sim::GpsReceiver receiver;

private:
    TempDir disk_;

public:
    const std::string disk;
};
