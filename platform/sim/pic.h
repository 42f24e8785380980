#pragma once
// The 8259A programmable interrupt controller of a PC/XT-class machine: one
// chip, eight inputs, fixed priority (IRQ0 highest), edge-triggered as the
// BIOS programs it, ports 20h (commands, IRR/ISR read) and 21h (mask).
#include <stdint.h>

namespace sim {

constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint16_t kPicDataPort = 0x21;

constexpr uint8_t PIC_EOI = 0x20;           // OCW2: non-specific end of interrupt
constexpr uint8_t PIC_SPECIFIC_EOI = 0x60;  // OCW2: end of interrupt for IRQ (low 3 bits)
constexpr uint8_t PIC_ICW1 = 0x10;          // command port: start of initialisation
constexpr uint8_t PIC_ICW1_IC4 = 0x01;      // ICW4 follows
constexpr uint8_t PIC_ICW1_SNGL = 0x02;     // single chip: no ICW3
constexpr uint8_t PIC_OCW3 = 0x08;          // command port: OCW3 rather than OCW2
constexpr uint8_t PIC_OCW3_READ_ISR = 0x03; // OCW3: next read of 20h gives ISR
constexpr uint8_t PIC_OCW3_READ_IRR = 0x02; // OCW3: next read of 20h gives IRR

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
