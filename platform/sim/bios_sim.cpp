// bios.h and netware.h on the simulated PC.
#include "platform/bios.h"
#include "platform/netware.h"
#include "platform/sim/platformcall.h"

uint16_t BiosDataWord(uint16_t offset) {
    sim::Machine& m = sim::BeginCall(sim::kPoll);
    auto result = m.BiosWord(offset);
    m.EndCall();
    return result;
}

int BiosKeyWaiting() {
    sim::Machine& m = sim::BeginCall(sim::kPoll);
    auto result = m.KeysWaiting() != 0 ? 1 : 0;
    m.EndCall();
    return result;
}

void BiosSetRtcTime(uint8_t ch, uint8_t cl, uint8_t dh, uint8_t dl) {
    sim::Machine& m = sim::BeginCall(sim::kChange);
    sim::CmosClock& cmos = m.cmos;
    if (!cmos.ignoresSets) cmos.time = {ch, cl, dh, dl};
    cmos.timeSets++;
    m.EndCall();
}

void BiosSetRtcDate(uint8_t ch, uint8_t cl, uint8_t dh, uint8_t dl) {
    sim::Machine& m = sim::BeginCall(sim::kChange);
    sim::CmosClock& cmos = m.cmos;
    if (!cmos.ignoresSets) cmos.date = {ch, cl, dh, dl};
    cmos.dateSets++;
    m.EndCall();
}

int BiosGetRtcTime(RtcBytes* time) {
    sim::Machine& m = sim::BeginCall(sim::kPoll);
    const sim::CmosClock& cmos = m.cmos;
    *time = {{cmos.time.ch, cmos.time.cl, cmos.time.dh, cmos.time.dl}};
    int result = cmos.stopped ? -1 : 0;
    m.EndCall();
    return result;
}

int BiosGetRtcDate(RtcBytes* date) {
    sim::Machine& m = sim::BeginCall(sim::kPoll);
    const sim::CmosClock& cmos = m.cmos;
    *date = {{cmos.date.ch, cmos.date.cl, cmos.date.dh, cmos.date.dl}};
    int result = cmos.stopped ? -1 : 0;
    m.EndCall();
    return result;
}

void BiosSetTickCount(uint32_t ticks) {
    sim::Machine& m = sim::BeginCall(sim::kChange);
    m.BiosSetTicks(ticks);
    m.EndCall();
}

uint8_t NetWareShellRequest(uint8_t function, const void* request, void* reply) {
    sim::Machine& m = sim::BeginCall(sim::kChange);
    auto result = m.netware.Call(function, request, reply);
    m.EndCall();
    return result;
}
