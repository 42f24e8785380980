#include "ticks/timebase.h"

#include "platform/crt.h"

#include "platform/bios.h"
#include "platform/hw/pic8259.h"
#include "platform/hw/pit8254.h"
#include "platform/ports.h"

namespace {

// Shared by main code and the serial handler; main code reads with
// interrupts off, so each update is whole.
Instant gLast;
uint8_t gHaveLast;
uint8_t gCoarse;

}  // namespace

void InstantsRestart() { gHaveLast = 0; }

void SetInstantsFine(uint8_t fine) { gCoarse = !fine; }

Instant ReadInstantInterruptsOff() {
    Instant i;
    i.ticks =
        (static_cast<uint32_t>(BiosDataWord(BDA_TIMER_HIGH)) << 16) | BiosDataWord(BDA_TIMER_LOW);
    OutByte(PIT_CONTROL, PIT_SC_READBACK | PIT_RB_COUNTER0);
    uint8_t status = InByte(PIT_COUNTER0);
    uint16_t count = InByte(PIT_COUNTER0);
    count = static_cast<uint16_t>(count | InByte(PIT_COUNTER0) << 8);
    // Modes 2 and 3 have M1 set (6 and 7 are the same modes); M0 tells them
    // apart.
    uint16_t done = static_cast<uint16_t>(0u - count);
    const bool fine = !gCoarse && (status & PIT_MODE2);
    if (fine && (status & PIT_MODE3 & ~PIT_MODE2)) {
        // In mode 3 the count runs down twice a period; OUT tells the halves.
        done = static_cast<uint16_t>(done >> 1);
        if (!(status & PIT_STATUS_OUT)) done = static_cast<uint16_t>(done + 32768u);
    }
    // An edge that came before the latch and is not yet serviced: the count
    // is then early in its period. One after the latch finds it late.
    OutByte(PIC_COMMAND, PIC_OCW3 | PIC_OCW3_READ_IRR);
    if ((InByte(PIC_COMMAND) & 1) && (!fine || done < 32768u)) i.ticks++;
    i.cycles = fine ? done : 32768;
    // Earlier than the last by less than a tick: the last in this tick and
    // further into it, or in the next one and not as far.
    const uint32_t ahead = gLast.ticks - i.ticks;
    if (gHaveLast &&
        ((ahead == 0 && gLast.cycles > i.cycles) || (ahead == 1 && gLast.cycles < i.cycles))) {
        i.ticks++;
    }
    gLast = i;
    gHaveLast = 1;
    return i;
}

Instant ReadInstant() {
    InterruptsOff();
    Instant i = ReadInstantInterruptsOff();
    InterruptsOn();
    return i;
}

// Out of line: the clock setting measures its spans with it in three places.
HL_OUT_OF_LINE int32_t CyclesBetween(const Instant& from, const Instant& to) {
    int32_t ticks = static_cast<int32_t>(to.ticks - from.ticks);
    const int32_t halfDay = static_cast<int32_t>(kTicksPerDay / 2);
    if (ticks < -halfDay) ticks += static_cast<int32_t>(kTicksPerDay);
    // Spans beyond the range wrap rather than overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(ticks) * 65536u + to.cycles - from.cycles);
}

void MoveInstant(Instant* i, int32_t cycles) {
    const int32_t c = static_cast<int32_t>(i->cycles) + cycles;
    i->ticks += static_cast<uint32_t>(c >> 16);
    i->cycles = static_cast<uint16_t>(c);
}
