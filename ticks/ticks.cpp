#include "ticks/ticks.h"

#include "platform/bios.h"
#include "platform/dos.h"
#include "ticks/runstatus.h"

namespace {

// Remaining times above this are read as already past: a deadline is
// never more than half a day away.
const int32_t kHalfDay = 786520;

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

TickDeadline TickDeadlineIn(int32_t ticks) {
    if (ticks <= 0) return kDeadlineNow;
    uint32_t t = ReadTickCount() + static_cast<uint32_t>(ticks);
    if (t >= kTicksPerDay) t -= kTicksPerDay;
    return t;
}

int TickExpired(TickDeadline deadline) {
    if (deadline == kDeadlineNever) return 0;
    if (deadline == kDeadlineNow) return 1;
    int32_t remaining = static_cast<int32_t>(deadline - ReadTickCount());
    if (remaining < 0) remaining += static_cast<int32_t>(kTicksPerDay);
    return remaining > kHalfDay ? 1 : 0;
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
