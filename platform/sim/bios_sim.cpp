// bios.h and netware.h on the simulated PC.
#include "platform/bios.h"
#include "platform/netware.h"
#include "platform/sim/callscope.h"

using sim::CallScope;

uint16_t BiosDataWord(uint16_t offset) {
    CallScope call(sim::kPoll);
    return call.machine().BiosWord(offset);
}

void BiosSetRtcTime(uint8_t ch, uint8_t cl, uint8_t dh, uint8_t dl) {
    CallScope call(sim::kChange);
    sim::CmosClock& cmos = call.machine().cmos;
    cmos.time = {ch, cl, dh, dl};
    cmos.timeSets++;
}

void BiosSetRtcDate(uint8_t ch, uint8_t cl, uint8_t dh, uint8_t dl) {
    CallScope call(sim::kChange);
    sim::CmosClock& cmos = call.machine().cmos;
    cmos.date = {ch, cl, dh, dl};
    cmos.dateSets++;
}

uint8_t NetWareShellRequest(uint8_t function, const void* request, void* reply) {
    CallScope call(sim::kChange);
    return call.machine().netware.Call(function, request, reply);
}
