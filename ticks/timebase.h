#pragma once
// Instants finer than a tick: the BIOS tick count and how far channel 0 of
// the 8254 has counted into that tick. Meaningful where channel 0 runs as
// the BIOS left it (count 65536: one tick a period), in mode 3 (square
// wave: the count runs down twice a period, OUT high in the first half) or
// mode 2 (rate generator: down once a period). In any other mode, or where
// the clock setting found another count, an instant holds the tick count
// only (its cycles the tick's middle).
#include <stdint.h>

#include "platform/hw/pit8254.h"

// Channel 0's input cycles in a second (the 8254's clock), in a millisecond
// (1,193 of 1,193.18) and in a tick of the BIOS's count (a period).
const int32_t kTimerCyclesPerSecond = PIT_CLOCK_HZ;
const int32_t kTimerCyclesPerMs = kTimerCyclesPerSecond / 1000;
const int32_t kTimerCyclesPerTick = PIT_BIOS_PERIOD;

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
//
// Readings never go back: one earlier than the reading before it by less
// than a tick has its tick counted. An emulator's IRQ0 (or a virtual
// machine's under load) reaches the 8259 some time after the count has
// begun its period, and until then neither the tick count nor the request
// shows the edge.
Instant ReadInstantInterruptsOff();

// The program has set the tick count itself: the next reading is not
// compared with the one before.
void InstantsRestart();

// 0: instants hold the tick count only, whatever the mode (channel 0 found
// at another count); 1 (at the start): fine where the mode allows it.
void SetInstantsFine(uint8_t fine);

// `i` moved by `cycles` either way.
void MoveInstant(Instant* i, int32_t cycles);

// to - from in input cycles, for spans under half an hour either way. Tick
// counts are taken as plain 32-bit differences (a count that runs on past
// the day, as DOSBox's does, needs nothing more); `to` after the BIOS's
// midnight wrap and `from` before it get a day's ticks added back.
int32_t CyclesBetween(const Instant& from, const Instant& to);
