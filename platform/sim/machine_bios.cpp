// The simulated PC's BIOS: the data area, the timer and keyboard
// interrupts, and the keys a test presses.
#include "platform/sim/machine.h"

namespace sim {

// ---- The data area.

uint16_t Machine::BiosWord(uint16_t offset) const {
    if (offset >= sizeof bda_ - 1) return 0;
    return static_cast<uint16_t>(bda_[offset] | (bda_[offset + 1] << 8));
}

void Machine::SetBiosWord(uint16_t offset, uint16_t value) {
    if (offset >= sizeof bda_ - 1) return;
    bda_[offset] = static_cast<uint8_t>(value);
    bda_[offset + 1] = static_cast<uint8_t>(value >> 8);
    changes_++;
}

void Machine::SetComBase(int port, uint16_t base) {
    if (port < 1 || port > 4) return;
    SetBiosWord(static_cast<uint16_t>(BDA_RS232_BASE + 2 * (port - 1)), base);
}

uint32_t Machine::TickCount() const {
    return BiosWord(BDA_TIMER_LOW) | (static_cast<uint32_t>(BiosWord(BDA_TIMER_HIGH)) << 16);
}

void Machine::SetTickCount(uint32_t ticks) {
    SetBiosWord(BDA_TIMER_LOW, static_cast<uint16_t>(ticks));
    SetBiosWord(BDA_TIMER_HIGH, static_cast<uint16_t>(ticks >> 16));
}

void Machine::BiosSetTicks(uint32_t ticks) {
    // The BIOS stores CX:DX as given, even a count beyond a day.
    SetTickCount(ticks);
    bda_[BDA_TIMER_OFL] = 0;
    biosTickSets++;
    biosTicksSetTo = ticks;
    biosTicksSetAt = now_;
}

// ---- Timer and keyboard interrupts (vectors 08h and 09h).

void Machine::TimerTick() {
    TimerTicks(1);
    if (residentCmosPeriod == 0) ResidentCmosAccess();
}

void Machine::TimerTicks(uint64_t n) {
    // The BIOS's count n ticks on, a midnight at a time.
    uint32_t ticks = TickCount();
    while (n > 0) {
        if (!tickCountWrapsAtMidnight) {
            ticks += static_cast<uint32_t>(n);
            break;
        }
        const uint64_t toWrap = ticks + 1 >= kTicksPerDay ? 1 : kTicksPerDay - ticks;
        if (n < toWrap) {
            ticks += static_cast<uint32_t>(n);
            break;
        }
        n -= toWrap;
        ticks = 0;
        if (dosReadsDaily_) FoldMidnight();
        bda_[BDA_TIMER_OFL] = 1;
    }
    SetTickCount(ticks);
}

void Machine::ResidentCmosAccess() {
    if (residentCmosIndex < 0) return;
    rtc.Write(RTC_INDEX, static_cast<uint8_t>(residentCmosIndex));
    rtc.Read(RTC_DATA);
}

void Machine::KeyboardInterrupt() {
    if (!keyboard.HoldsStroke()) return;
    Keyboard::Stroke s = keyboard.TakeStroke();
    if (!s.ctrlBreak) {
        keyboard.Queue(s.key);
        return;
    }
    // The BIOS empties the type-ahead buffer, flags the break, calls int
    // 1Bh and queues a null key.
    keyboard.buffer.clear();
    bda_[BDA_BIOS_BREAK] |= BDA_BREAK_BIT;
    Interrupt(0x1B);
    keyboard.Queue(kKeyAfterBreak);
}

// ---- The keyboard, from the test's side.

void Machine::PressKeyAt(uint64_t time, uint8_t ascii) {
    uint16_t key = ascii == 0x03 ? kKeyCtrlC : ascii;
    keyboard.StrokeAt(time, {false, key});
}

void Machine::PressCtrlCAt(uint64_t time) { keyboard.StrokeAt(time, {false, kKeyCtrlC}); }

void Machine::PressCtrlBreakAt(uint64_t time) { keyboard.StrokeAt(time, {true, 0}); }

}  // namespace sim
