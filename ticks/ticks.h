#pragma once
// Deadlines and waits counted in BIOS timer ticks (about 18.2 a second).
// Waits are busy loops: nothing here sleeps or yields.
//
// They count the ticks the program sees pass, not the BIOS count itself,
// which need not behave: a real BIOS wraps it to 0 at midnight, DOSBox's
// runs on past the day (001800B0h and beyond), and anyone may set it (the
// program's own int 1Ah 01h, DOS's set time, another program). A step of
// the count of at most kLongestTickStep, across the wrap at midnight too,
// is that much time passing; any other change, forward or back, is a
// setting and counts as one tick. So a setting during a wait neither ends
// it nor holds it: the wait ends at most one tick period sooner.
#include <stdint.h>

#include "platform/hw/biosdata.h"

// What the waits return, and what every layer above passes on unchanged:
// 0 is done everywhere.
// Done: the wait passed (and the string went out, the call is up, the mark
// came).
const int16_t kDone = 0;
// A key (or a trapped break) was found waiting: the run is abandoned.
const int16_t kStoppedByKey = -2;

// Ticks since midnight, as the BIOS keeps them at 0040:006C.
typedef uint32_t TickCount;
// The tick, counted as above, after which a wait is over, or one of the
// two reserved values below.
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

// More than the count moves between two readings of any wait (a reading
// at least every few milliseconds), less than a setting that matters.
const uint32_t kLongestTickStep = 18;

// The ticks from an earlier BIOS count to now: the count's advance modulo
// the day, right across midnight and past the day. A setting of the count
// in between makes it meaningless.
uint32_t TicksSinceCount(TickCount earlier);

// kDeadlineNow for 0 or fewer ticks. Counts of half a day or more are not
// meant to be used.
TickDeadline TickDeadlineIn(int32_t ticks);

// 1 when the deadline is due, else 0. Due once the count has moved ticks + 1
// times since TickDeadlineIn(ticks): a wait of n ticks lasts more than n and
// at most n + 1 tick periods.
int TickExpired(TickDeadline deadline);

// Nonzero when a key is waiting at the keyboard, or a break was trapped;
// the key is not read and stays waiting. DOS's console status is asked
// only when standard input is the console: redirected, it reports the
// input instead (with < NUL a key on every call).
int KeyPressed();

// kDone when the ticks have passed, kStoppedByKey when a key was found
// waiting first.
// 0 or fewer ticks return 0 at once without looking at the keyboard.
int16_t WaitTicks(int32_t ticks);
