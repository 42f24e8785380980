#include "platform/sim/hostpc.h"

#include <time.h>

#include "platform/sim/hayes.h"
#include "platform/sim/timeservice.h"

namespace sim {

namespace {

struct HostLine {
    HayesModem modem;
    TimeService service;

    HostLine() : service(HostServiceOptions()) { modem.SetRemoteService(&service); }

    static TimeServiceOptions HostServiceOptions() {
        TimeServiceOptions options;
        options.hostClock = true;
        return options;
    }
};

}  // namespace

void SetUpHostPc(Machine& machine) {
    // They live as long as the host's machine: to the end of the process.
    HostLine* com1 = new HostLine();
    HostLine* com2 = new HostLine();
    machine.AttachDevice(kCom1Base, &com1->modem);
    machine.AttachDevice(kCom2Base, &com2->modem);

    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) != nullptr) {
        machine.SetDosDate(static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint8_t>(local.tm_mon + 1),
                           static_cast<uint8_t>(local.tm_mday));
        machine.SetDosTime(static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                           static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec));
    }
}

}  // namespace sim
