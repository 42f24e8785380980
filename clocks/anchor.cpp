// Where the true time stands against the timer.
#include "clocks/anchor.h"
#include "clocks/limits.h"

#include "platform/hw/pic8259.h"
#include "platform/ports.h"
#include "ticks/ticks.h"

int32_t Since(const Anchor& anchor, const Instant& now) {
    return anchor.base + CyclesBetween(anchor.at, now);
}

int32_t SinceSecond(const Anchor& anchor) { return Since(anchor, ReadInstant()); }

// A reading makes eight accesses (the timer word's two reads among them),
// five of them after its latch: one access is taken as an eighth of a
// reading's measured time. Readings stop before one would be late; single
// accesses make up the rest. Bounded by the tick count should the timer
// stop.
int32_t WaitUntil(const Anchor& anchor, int32_t target, int32_t after) {
    const TickDeadline limit = TickDeadlineIn(kPhaseWaitLimit);
    int32_t now;
    while ((now = SinceSecond(anchor)) < target - kTimerCyclesPerMs && !TickExpired(limit)) {
    }
    InterruptsOff();
    for (uint16_t guard = 0; guard < 4000; guard++) {
        const int32_t last = now;
        now = Since(anchor, ReadInstantInterruptsOff());
        const int32_t step = now - last;
        // Eighths of a reading until the write should land.
        int32_t left = (target - now) * 8 - after * step;
        if (left < 8 * step) {
            if (left < 0) return -left / 8;
            for (; left > step / 2; left -= step) InByte(PIC_COMMAND);
            return 0;
        }
    }
    return 0;
}
