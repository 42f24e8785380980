#pragma once
// Instants finer than a tick: the BIOS tick count and how far channel 0 of
// the 8254 has counted into that tick. Meaningful where channel 0 runs as
// the BIOS left it (mode 3, count 65536: one tick a period), as read in
// mode 3: its count runs down twice a period, OUT high in the first half.
#include <stdint.h>

// A tick count as at 0040:006Ch and the channel 0 input cycles (1,193,180 a
// second) since that tick's edge, 0 to 65535.
struct Instant {
    uint32_t ticks;
    uint16_t cycles;
};

// For main code with interrupts on: consistent against the timer interrupt
// (interrupts are off for the few port accesses and on again after).
Instant ReadInstant();

// For an interrupt handler, or code that has interrupts off: a timer edge not
// yet serviced is counted. Right while interrupts stay off for less than half
// a tick.
Instant ReadInstantInterruptsOff();

// to - from in input cycles, for spans under half an hour either way. Tick
// counts are taken as plain 32-bit differences (a count that runs on past
// the day, as DOSBox's does, needs nothing more); `to` after the BIOS's
// midnight wrap and `from` before it get a day's ticks added back.
int32_t CyclesBetween(const Instant& from, const Instant& to);
