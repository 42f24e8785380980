#pragma once
// How far the simulated PC's clocks are from true time once a run has set
// them: the DOS clock at its tick edges, the CMOS clock at its seconds'
// changes. True local time is given by an instant at which a local second
// of the day began.
#include <stdint.h>

#include "platform/sim/machine.h"

struct TrueSecond {
    int64_t secondOfDay;  // local, 0 to 86399
    uint64_t beganAt;     // machine cycles
};

// Milliseconds that the DOS clock's next tick edge comes after the instant
// its new count stands for (N x 65536 cycles after midnight); lets time run
// half a tick past that edge, so that an interrupt held up has been taken.
inline double DosEdgeErrorMs(sim::Machine& m, const TrueSecond& t) {
    const uint64_t edge = m.NextTickTime();
    m.AdvanceTo(edge + sim::kCyclesPerTick / 2);
    const int64_t count = m.TickCount();
    const int64_t trueCycles =
        t.secondOfDay * int64_t(sim::kCyclesPerSecond) + int64_t(edge - t.beganAt);
    return double(trueCycles - count * 65536) * 1000.0 / sim::kCyclesPerSecond;
}

// Milliseconds that the CMOS clock's next change of second comes after a
// true second's start, from -500 to 500: as a reader sees it (the BIOS
// waits for UIP to read clear), when the update that brings it ends.
inline double CmosChangeErrorMs(const sim::Machine& m, const TrueSecond& t) {
    const uint64_t cps = sim::kCyclesPerSecond;
    const uint64_t readable = m.rtc.NextUpdate() + m.rtc.updateLength;
    int64_t off = int64_t((readable - t.beganAt) % cps);
    if (off > int64_t(cps / 2)) off -= int64_t(cps);
    return double(off) * 1000.0 / cps;
}

// The CMOS clock's time of day, as numbers, and the true one at `time`.
inline int64_t CmosSecondOfDay(const sim::Machine& m) {
    return (m.rtc.Value(RTC_HOURS) * 60 + m.rtc.Value(RTC_MINUTES)) * 60 + m.rtc.Value(RTC_SECONDS);
}
inline int64_t TrueSecondOfDay(const TrueSecond& t, uint64_t time) {
    return (t.secondOfDay + int64_t((time - t.beganAt) / sim::kCyclesPerSecond)) % 86400;
}

// The CMOS clock's next second as a reader sees it through the ports (the
// BIOS does the same): register A and the seconds polled 10 cycles apart
// until UIP reads clear and the seconds have changed; the instant they
// did, where time is left. UINT64_MAX when no change came within 2 s.
inline uint64_t CmosNextSecondReadAt(sim::Machine& m) {
    auto read = [&](uint8_t index) {
        m.PortOut(RTC_INDEX, index);
        return m.PortIn(RTC_DATA);
    };
    const uint64_t limit = m.Now() + 2 * sim::kCyclesPerSecond;
    int first = -1;
    while (m.Now() < limit) {
        if (!(read(RTC_REG_A) & RTC_A_UIP)) {
            const int s = read(RTC_SECONDS);
            if (first < 0) {
                first = s;
                // Polling in between changes nothing: on to a millisecond
                // before the update.
                const uint64_t near = m.rtc.NextUpdate() - sim::kCyclesPerSecond / 1000;
                if (near > m.Now() && near < limit) m.AdvanceTo(near);
            } else if (s != first) {
                return m.Now();
            }
        }
        m.AdvanceBy(10);
    }
    return UINT64_MAX;
}
