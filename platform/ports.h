#pragma once
// I/O ports, the CPU interrupt flag and hardware interrupt entries.
#include <stdint.h>

uint8_t InByte(uint16_t port);
void OutByte(uint16_t port, uint8_t value);

// cli / sti. The main code brackets only a few accesses with them; interrupt
// bodies never call them (the CPU runs handlers with interrupts off).
void InterruptsOff();
void InterruptsOn();

// Called by busy loops that read nothing but memory, so that a simulated
// machine can let time and interrupts move on. Costs nothing on a real PC.
void CpuRelax();

// Marks a load or store of memory shared with an interrupt handler (the
// serial rings' positions). The real PC compiles it to nothing; the
// simulated PC may deliver an interrupt here, as a real CPU may between any
// two instructions, so that tests can reach every interleaving that matters.
void SharedAccessPoint();

// A real-mode far address as DOS keeps it in the vector table:
// segment in the high word, offset in the low word.
typedef uint32_t IntVector;

typedef void (*IsrBody)();

// The far address of hardware interrupt entry `entry` (0 or 1), which from
// now on runs `body`. The entry saves and restores the whole machine state
// around the call and returns from the interrupt; the end-of-interrupt
// command to the 8259 is the body's business.
IntVector IsrEntry(uint8_t entry, IsrBody body);
