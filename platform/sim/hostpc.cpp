#include "platform/sim/hostpc.h"

#include <time.h>
#include <unistd.h>

#include "platform/sim/hayes.h"
#include "platform/sim/hostkeyboard.h"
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
    machine.AttachDevice(COM1_BASE, &com1->modem);
    machine.AttachDevice(COM2_BASE, &com2->modem);

    // The clock of a PC left alone for a while: the local time of the
    // program's built-in zone (UTC-5), a few minutes slow, so that a
    // session visibly puts it right.
    time_t shown = time(nullptr) - 5 * 3600 - (3 * 60 + 27);
    struct tm t;
    if (gmtime_r(&shown, &t) != nullptr) {
        machine.SetDosDate(static_cast<uint16_t>(t.tm_year + 1900),
                           static_cast<uint8_t>(t.tm_mon + 1), static_cast<uint8_t>(t.tm_mday));
        machine.SetDosTime(static_cast<uint8_t>(t.tm_hour), static_cast<uint8_t>(t.tm_min),
                           static_cast<uint8_t>(t.tm_sec > 59 ? 59 : t.tm_sec));
    }
    // The host's environment stands for the one DOS would give, TZ above all.
    for (char** e = environ; *e != nullptr; e++) machine.environment.push_back(*e);
    ConnectHostKeyboard(machine);
}

}  // namespace sim
