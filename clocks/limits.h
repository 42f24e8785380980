#pragma once
// The clock setting's waits, in one block, in BIOS timer ticks (a tick is
// about 55 ms). Each bounds a wait for the hardware should it not behave.
#include <stdint.h>

// WaitUntil: a target lies at most about two seconds ahead.
const int32_t kPhaseWaitLimit = 40;
// TimerAtBiosRate: channel 0 reloads within a tick.
const int32_t kReloadLimit = 3;
// An instant set after the mark: the second set begins within a second.
const int32_t kSecondBegunLimit = 20;
// The CMOS clock: UIP clear within an update (about 2 ms) and a tick;
// after the release its rise half a second on (looked for up to 1.2 s),
// and its fall an update later.
const int32_t kUipClearLimit = 3;
const int32_t kUipRiseLimit = 22;
const int32_t kUipFallLimit = 2;
