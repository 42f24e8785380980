// bios.h and netware.h on the simulated PC.
#include "platform/bios.h"
#include "platform/netware.h"
#include "platform/sim/platformcall.h"

uint16_t BiosDataWord(uint16_t offset) {
    return sim::Call(sim::kPoll, [&](sim::Machine& m) { return m.BiosWord(offset); });
}

int BiosKeyWaiting() {
    return sim::Call(sim::kPoll, [&](sim::Machine& m) { return m.KeysWaiting() != 0 ? 1 : 0; });
}

void BiosSetRtcTime(uint8_t ch, uint8_t cl, uint8_t dh, uint8_t dl) {
    sim::Call(sim::kChange, [&](sim::Machine& m) {
        sim::CmosClock& cmos = m.cmos;
        if (!cmos.ignoresSets) cmos.time = {ch, cl, dh, dl};
        cmos.timeSets++;
    });
}

void BiosSetRtcDate(uint8_t ch, uint8_t cl, uint8_t dh, uint8_t dl) {
    sim::Call(sim::kChange, [&](sim::Machine& m) {
        sim::CmosClock& cmos = m.cmos;
        if (!cmos.ignoresSets) cmos.date = {ch, cl, dh, dl};
        cmos.dateSets++;
    });
}

int BiosGetRtcTime(RtcBytes* time) {
    return sim::Call(sim::kPoll, [&](sim::Machine& m) {
        const sim::CmosClock& cmos = m.cmos;
        *time = {{cmos.time.ch, cmos.time.cl, cmos.time.dh, cmos.time.dl}};
        return cmos.stopped ? -1 : 0;
    });
}

int BiosGetRtcDate(RtcBytes* date) {
    return sim::Call(sim::kPoll, [&](sim::Machine& m) {
        const sim::CmosClock& cmos = m.cmos;
        *date = {{cmos.date.ch, cmos.date.cl, cmos.date.dh, cmos.date.dl}};
        return cmos.stopped ? -1 : 0;
    });
}

void BiosSetTickCount(uint32_t ticks) {
    sim::Call(sim::kChange, [&](sim::Machine& m) { m.BiosSetTicks(ticks); });
}

uint8_t NetWareShellRequest(uint8_t function, const void* request, void* reply) {
    return sim::Call(sim::kChange,
                     [&](sim::Machine& m) { return m.netware.Call(function, request, reply); });
}
