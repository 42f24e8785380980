#include "ticks/ticks.h"

#include "platform/bios.h"
#include "platform/dos.h"

namespace {

TickCount gLastCount;  // at the last reading
uint32_t gTicksSeen;   // ticks counted since the program started

// The count's advance modulo the day (a real BIOS wraps it at midnight;
// DOSBox's runs on, and a count set back to within the day is no step).
uint32_t Advance(TickCount from, TickCount to) {
    uint32_t step = to - from;
    if (to < from) step += kTicksPerDay;
    return step;
}

// The ticks counted so far; deadlines are in these. Far from the reserved
// values: they come after years.
uint32_t TicksSeen() {
    TickCount count = ReadTickCount();
    uint32_t step = Advance(gLastCount, count);
    if (step > kLongestTickStep) step = 1;  // a setting of the count
    gLastCount = count;
    gTicksSeen += step;
    return gTicksSeen;
}

uint32_t ReadTickCountOnce() {
    uint16_t low = BiosDataWord(BDA_TIMER_LOW);
    uint16_t high = BiosDataWord(BDA_TIMER_HIGH);
    return (static_cast<uint32_t>(high) << 16) | low;
}

}  // namespace

uint32_t ReadTickCount() {
    // The timer interrupt may come between the two word reads; a pair that
    // a second pair confirms was not torn by it.
    uint32_t previous = ReadTickCountOnce();
    for (;;) {
        uint32_t count = ReadTickCountOnce();
        if (count == previous) return count;
        previous = count;
    }
}

uint32_t ReadTickCountInterruptsOff() { return ReadTickCountOnce(); }

uint32_t TicksSinceCount(TickCount earlier) { return Advance(earlier, ReadTickCount()); }

TickDeadline TickDeadlineIn(int32_t ticks) {
    if (ticks <= 0) return kDeadlineNow;
    return TicksSeen() + static_cast<uint32_t>(ticks);
}

int TickExpired(TickDeadline deadline) {
    if (deadline == kDeadlineNever) return 0;
    if (deadline == kDeadlineNow) return 1;
    return static_cast<int32_t>(TicksSeen() - deadline) > 0 ? 1 : 0;
}

int KeyPressed() {
    if (DosStdinIsConsole()) return DosKeyPressed();
    return BiosKeyWaiting() || BreakTrapTripped();
}

int16_t WaitTicks(int32_t ticks) {
    TickDeadline deadline = TickDeadlineIn(ticks);
    while (!TickExpired(deadline)) {
        if (KeyPressed()) return kStoppedByKey;
    }
    return kDone;
}
