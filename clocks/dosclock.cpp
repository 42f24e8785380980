// The DOS clock.
#include "clocks/dosclock.h"
#include "clocks/limits.h"

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/hw/pic8259.h"
#include "platform/hw/pit8254.h"
#include "platform/ports.h"
#include "ticks/durations.h"
#include "ticks/ticks.h"

namespace {

uint8_t PitStatus() {
    OutByte(PIT_CONTROL, PIT_SC_READBACK | PIT_RB_NO_COUNT | PIT_RB_COUNTER0);
    return InByte(PIT_COUNTER0);
}

// Channel 0's count now, its 0 as the 65536 it stands for.
uint32_t PitCount() {
    OutByte(PIT_CONTROL, PIT_SC_COUNTER0 | PIT_RW_LATCH);
    uint32_t count = InByte(PIT_COUNTER0);
    count |= uint32_t{InByte(PIT_COUNTER0)} << 8;
    return count == 0 ? 65536 : count;
}

// A tick of the day: its count and its edge, in cycles after the second
// `second` began.
struct DayTick {
    uint32_t ticks;
    int32_t edge;
};

// Where the second began: r cycles into tick q (ticks/durations.h:
// kWholeTicks and kTickPart keep the products within 32 bits).
int32_t TickOfSecond(int32_t second) {
    uint32_t s = static_cast<uint32_t>(second);
    return static_cast<int32_t>(s * kWholeTicks + ((s * kTickPart) >> 16));
}
int32_t IntoTick(int32_t second) {
    return static_cast<int32_t>((static_cast<uint32_t>(second) * kTickPart) & 0xFFFF);
}

// The tick `since` cycles after the second began lies in, counted from the
// one the second began in: rounded down, also before it (an arithmetic
// shift).
int32_t TickAt(int32_t second, int32_t since) { return (IntoTick(second) + since) >> 16; }

// Tick k from the one the second began in. -1 before the day's start; 1
// past its end: the BIOS's day is 1,573,040 ticks, 2,560 cycles short of a
// true one, so the new day's edges lie that much later; 0 within the day.
int16_t TickOfDay(int32_t second, int32_t k, DayTick* t) {
    const int32_t n = TickOfSecond(second) + k;
    t->ticks = static_cast<uint32_t>(n);
    t->edge = k * kTimerCyclesPerTick - IntoTick(second);
    if (n < 0) return -1;
    if (t->ticks < kTicksPerDay) return 0;
    t->ticks -= kTicksPerDay;
    t->edge += 2560;
    return 1;
}

// The DOS date for the day after `local`'s.
void SetNextDosDate(const TimeFields* local, int32_t second) {
    TimeFields d;
    AddSeconds(&d, local, static_cast<int16_t>(kSecondsPerDay - second));
    DosDate date = {static_cast<uint8_t>(d.day), static_cast<uint8_t>(d.month),
                    static_cast<uint16_t>(d.year), 0};
    DosSetDate(&date);
}

}  // namespace

void ReadDosClock(Reading* r) {
    DosTime t;
    DosGetTime(&t);
    DosDate d;
    DosGetDate(&d);
    r->date = DateWord(&d);
    r->second = SecondOfDay(t.hour, t.minute, t.second);
}

// The count is found where the counter reloads, read with interrupts off:
// the count after the reload, plus what it ran down between the two
// readings before, less the count just before. Right to the readings'
// evenness, two input cycles: a count of 65532 to 65535 is taken for 65536.
uint8_t TimerAtBiosRate() {
    const uint8_t status = PitStatus();
    if ((status & (PIT_RW_MASK | PIT_BCD)) != PIT_RW_LSB_MSB || !(status & PIT_MODE2)) return 0;
    const TickDeadline limit = TickDeadlineIn(kReloadLimit);
    for (uint16_t n = 0; n < 40000 && !TickExpired(limit); n++) {
        // Interrupts on until the reload is near (under 1,024 counts).
        if (PitCount() >= 1024) continue;
        InterruptsOff();
        uint32_t before = PitCount();
        uint32_t last = PitCount();
        uint32_t now = PitCount();
        for (uint16_t guard = 0; now <= last && guard < 1000; guard++) {
            before = last;
            last = now;
            now = PitCount();
        }
        InterruptsOn();
        if (now <= last || before <= last) continue;
        const uint32_t count = now + (before - last) - last;
        const uint32_t slack = (status & PIT_MODE3 & ~PIT_MODE2) ? 4 : 2;
        if (count + slack < PIT_BIOS_PERIOD || count > PIT_BIOS_PERIOD + slack) return 0;
        return static_cast<uint8_t>(PIT_SC_COUNTER0 | PIT_RW_LSB_MSB | (status & PIT_MODE_MASK));
    }
    return 0;
}

bool PhaseDosClock(const TimeFields* local, int32_t second, uint8_t control, Anchor* anchor) {
    if (!control) return false;
    for (int16_t tries = 0; tries < 3; tries++) {
        // The first whole tick at least two milliseconds ahead, and not
        // before the day's start (an instant set after the mark can lie
        // before it): the day's first tick then.
        int32_t k = TickAt(second, SinceSecond(*anchor) + 2 * kTimerCyclesPerMs) + 1;
        if (k > 80) return false;  // the mark is too old to trust the timer with
        DayTick t;
        int16_t day = TickOfDay(second, k, &t);
        if (day < 0) {
            k -= static_cast<int32_t>(t.ticks);
            day = TickOfDay(second, k, &t);
        }
        const bool nextDay = day > 0;
        // The reading's five accesses after its latch, and the three writes.
        if (WaitUntil(*anchor, t.edge, 5 + 3) > kTimerCyclesPerMs / 4) {
            InterruptsOn();
            continue;
        }
        OutByte(PIT_CONTROL, control);
        OutByte(PIT_COUNTER0, 0);
        OutByte(PIT_COUNTER0, 0);
        // A timer edge waiting (the old count's, or the control word's rising
        // OUT) is served before the count is set: at once, or when code that
        // holds interrupts off lets it through, or when it reaches the 8259
        // late (an emulator's, up to 2.5 ms; bounded).
        InterruptsOn();
        for (uint16_t guard = 0; guard < 4000; guard++) {
            if (PitCount() > PIT_BIOS_PERIOD - 6000) continue;
            OutByte(PIC_COMMAND, PIC_OCW3 | PIC_OCW3_READ_IRR);
            if (!(InByte(PIC_COMMAND) & 1)) break;
        }
        if (nextDay) SetNextDosDate(local, second);
        BiosSetTickCount(t.ticks);
        InstantsRestart();
        anchor->at.ticks = t.ticks;
        anchor->at.cycles = 0;
        anchor->base = t.edge;
        Instant check = ReadInstant();
        return (PitStatus() & 0xF7) == (PIT_STATUS_OUT | (control & 0x37)) &&
               check.ticks == t.ticks && check.cycles < 8192;
    }
    return false;
}

void SetDosToTheTick(const TimeFields* local, int32_t second, Anchor* anchor) {
    uint32_t ticks = ReadTickCount();
    Instant at = ReadInstant();
    // Bounded should the timer have stopped (a one-shot mode): the count is
    // then set as the true time stands.
    for (uint16_t guard = 0; guard < 60000; guard++) {
        if (ReadTickCount() == ticks) continue;
        at = ReadInstant();
        ticks = at.ticks;
        at.cycles = 0;
        if (TickAt(second, Since(*anchor, at) + 32768) + TickOfSecond(second) >= 0) break;
    }
    const int32_t since = Since(*anchor, at);
    DayTick t;
    const int16_t day = TickOfDay(second, TickAt(second, since + 32768), &t);
    if (day < 0) return;
    if (day > 0) SetNextDosDate(local, second);
    BiosSetTickCount(t.ticks);
    InstantsRestart();
    // The count set stands for the instant it was set at.
    anchor->at.ticks = t.ticks;
    anchor->at.cycles = at.cycles;
    anchor->base = since;
}
