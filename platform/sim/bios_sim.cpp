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

// The AT BIOS writes the registers as given, between two updates, and
// leaves the seconds' phase as it was; setting the time also puts register
// B in BCD and 24-hour form with DSE from DL. Its CMOS routine leaves port
// 70h at register D with NMI enabled (the variant: as it found it).
void BiosSetRtcTime(uint8_t ch, uint8_t cl, uint8_t dh, uint8_t dl) {
    sim::Call(sim::kChange, [&](sim::Machine& m) {
        sim::CmosClock& cmos = m.cmos;
        if (!cmos.ignoresSets) {
            cmos.time = {ch, cl, dh, dl};
            sim::Rtc146818& rtc = m.rtc;
            rtc.Process();
            rtc.SetReg(RTC_HOURS, ch);
            rtc.SetReg(RTC_MINUTES, cl);
            rtc.SetReg(RTC_SECONDS, dh);
            uint8_t b = rtc.Reg(RTC_REG_B) & (RTC_B_PIE | RTC_B_AIE | RTC_B_24H);
            rtc.SetReg(RTC_REG_B, static_cast<uint8_t>(b | RTC_B_24H | (dl & RTC_B_DSE)));
            rtc.BiosAccessed(cmos.keepsNmi);
        }
        cmos.timeSets++;
    });
}

void BiosSetRtcDate(uint8_t ch, uint8_t cl, uint8_t dh, uint8_t dl) {
    sim::Call(sim::kChange, [&](sim::Machine& m) {
        sim::CmosClock& cmos = m.cmos;
        if (!cmos.ignoresSets) {
            cmos.date = {ch, cl, dh, dl};
            sim::Rtc146818& rtc = m.rtc;
            rtc.Process();
            // The century where this BIOS keeps it.
            rtc.SetReg(cmos.centuryAt, ch);
            rtc.SetReg(RTC_YEAR, cl);
            rtc.SetReg(RTC_MONTH, dh);
            rtc.SetReg(RTC_DAY, dl);
            rtc.BiosAccessed(cmos.keepsNmi);
        }
        cmos.dateSets++;
    });
}

namespace {

// Functions 02h and 04h: the registers as the clock holds them, in the form
// register B states (the century as the BIOS keeps it, BCD), read once UIP
// reads clear: the call lasts until then; carry when the clock is stopped
// or absent.
int ReadRtc(bool date, RtcBytes* out) {
    sim::Machine& current = sim::Machine::Current();
    current.rtc.Process();
    const uint64_t wait = current.rtc.UipClearAt() - current.Now();
    sim::Machine& m = sim::BeginCall(sim::kPoll, sim::kCallCycles + wait);
    int result;
    {
        sim::Rtc146818& rtc = m.rtc;
        rtc.Process();
        if (date) {
            *out = {{rtc.Reg(m.cmos.centuryAt), rtc.Reg(RTC_YEAR), rtc.Reg(RTC_MONTH),
                     rtc.Reg(RTC_DAY)}};
        } else {
            *out = {{rtc.Reg(RTC_HOURS), rtc.Reg(RTC_MINUTES), rtc.Reg(RTC_SECONDS),
                     static_cast<uint8_t>(rtc.Reg(RTC_REG_B) & RTC_B_DSE)}};
        }
        rtc.BiosAccessed(m.cmos.keepsNmi);
        result = m.cmos.stopped || !rtc.Present() || !rtc.Running() ? -1 : 0;
    }
    m.EndCall();
    return result;
}

}  // namespace

int BiosGetRtcTime(RtcBytes* time) { return ReadRtc(false, time); }
int BiosGetRtcDate(RtcBytes* date) { return ReadRtc(true, date); }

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
