#pragma once
// The 8259A programmable interrupt controller of a PC/XT-class machine: one
// chip, eight inputs, fixed priority (IRQ0 highest), edge-triggered as the
// BIOS programs it, ports 20h (commands, IRR/ISR read) and 21h (mask).
#include <stdint.h>

#include "platform/hw/pic8259.h"

namespace sim {

// The mask a PC BIOS leaves: timer, keyboard, cascade and floppy enabled.
constexpr uint8_t kBiosInitialImr = 0xB8;

class Pic8259 {
public:
    explicit Pic8259(uint64_t* changes) : changes_(changes) {}

    // The level of input `irq`. A rising edge latches a request in IRR.
    // The request must still be there when the CPU acknowledges it: an
    // input that falls first withdraws it (the 8259A would answer with a
    // spurious IRQ7 only if the CPU had already begun the acknowledge,
    // which cannot happen between the simulation's delivery points).
    void SetLine(int irq, bool level);

    uint8_t Read(uint16_t port);
    void Write(uint16_t port, uint8_t value);

    // The IRQ the chip would present to the CPU now: the highest-priority
    // unmasked request that beats every in-service level; -1 for none.
    int Pending() const;
    // The CPU's acknowledge: the request moves from IRR to ISR.
    void Acknowledge(int irq);

    uint8_t imr = kBiosInitialImr;
    uint8_t irr = 0;
    uint8_t isr = 0;
    uint8_t lines = 0;  // input levels
    uint8_t vectorBase = 0x08;

private:
    void Changed() { ++*changes_; }

    uint64_t* changes_;
    bool readIsr_ = false;
    int initStep_ = 0;  // ICW words still expected on port 21h: 0 none
    uint8_t icw1_ = 0;
};

}  // namespace sim
