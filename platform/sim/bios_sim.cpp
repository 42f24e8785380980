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

namespace {

// Functions 02h and 04h: the bytes the clock holds, carry when it is stopped.
int ReadRtc(const sim::CmosClock::Bytes sim::CmosClock::*which, RtcBytes* out) {
    return sim::Call(sim::kPoll, [&](sim::Machine& m) {
        const sim::CmosClock::Bytes& b = m.cmos.*which;
        *out = {{b.ch, b.cl, b.dh, b.dl}};
        return m.cmos.stopped ? -1 : 0;
    });
}

}  // namespace

int BiosGetRtcTime(RtcBytes* time) { return ReadRtc(&sim::CmosClock::time, time); }
int BiosGetRtcDate(RtcBytes* date) { return ReadRtc(&sim::CmosClock::date, date); }

void BiosSetTickCount(uint32_t ticks) {
    sim::Call(sim::kChange, [&](sim::Machine& m) { m.BiosSetTicks(ticks); });
}

uint8_t NetWareShellRequest(uint8_t function, const void* request, void* reply) {
    return sim::Call(sim::kChange,
                     [&](sim::Machine& m) { return m.netware.Call(function, request, reply); });
}

uint8_t NetWareConnectionNumber() {
    return sim::Call(sim::kChange, [](sim::Machine& m) { return m.netware.ConnectionNumber(); });
}
