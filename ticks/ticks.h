#pragma once
// Deadlines and waits counted in BIOS timer ticks (about 18.2 a second),
// across the daily wrap of the count. Waits are busy loops: nothing here
// sleeps or yields.
#include <stdint.h>

#include "platform/hw/biosdata.h"

// Ticks since midnight, as the BIOS keeps them at 0040:006C.
typedef uint32_t TickCount;
// A count below kTicksPerDay at which a wait ends, or one of the two
// reserved values below.
typedef uint32_t TickDeadline;

const TickDeadline kDeadlineNow = 0xFFFFFFFE;    // due at once
const TickDeadline kDeadlineNever = 0xFFFFFFFF;  // never due

// One consistent 32-bit count. Leaves the interrupt flag alone, so the
// serial interrupt handler may call it too.
uint32_t ReadTickCount();

// The same for code that runs with interrupts off (the serial interrupt
// handler): the timer interrupt cannot come between the two word reads, so
// one pair is consistent.
uint32_t ReadTickCountInterruptsOff();

// kDeadlineNow for 0 or fewer ticks. Counts of half a day or more are not
// meant to be used.
TickDeadline TickDeadlineIn(int32_t ticks);

// 1 when the deadline is due, else 0. A deadline equal to the current
// count is not due yet; it is due from the next tick on.
int TickExpired(TickDeadline deadline);

// Nonzero when a key is waiting at the keyboard, or a break was trapped;
// the key is not read and stays waiting. DOS's console status is asked
// only when standard input is the console: redirected, it reports the
// input instead (with < NUL a key on every call).
int KeyPressed();

// kDone when the ticks have passed, kStoppedByKey when a key was found
// waiting first (ticks/runstatus.h).
// 0 or fewer ticks return 0 at once without looking at the keyboard.
int16_t WaitTicks(int32_t ticks);
