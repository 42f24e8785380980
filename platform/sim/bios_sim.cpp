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

namespace {

// Functions 02h and 04h: the bytes the clock holds, carry when it is stopped.
int ReadRtc(const sim::CmosClock::Bytes sim::CmosClock::*which, RtcBytes* out) {
    sim::Machine& m = sim::BeginCall(sim::kPoll);
    const sim::CmosClock::Bytes& b = m.cmos.*which;
    *out = {{b.ch, b.cl, b.dh, b.dl}};
    int result = m.cmos.stopped ? -1 : 0;
    m.EndCall();
    return result;
}

}  // namespace

int BiosGetRtcTime(RtcBytes* time) { return ReadRtc(&sim::CmosClock::time, time); }
int BiosGetRtcDate(RtcBytes* date) { return ReadRtc(&sim::CmosClock::date, date); }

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
