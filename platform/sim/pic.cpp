#include "platform/sim/pic.h"

namespace sim {

void Pic8259::SetLine(int irq, bool level) {
    if (irq < 0 || irq > 7) return;
    uint8_t bit = static_cast<uint8_t>(1u << irq);
    bool was = (lines & bit) != 0;
    if (level == was) return;
    uint8_t irrBefore = irr;
    if (level) {
        lines |= bit;
        irr |= bit;
    } else {
        lines &= static_cast<uint8_t>(~bit);
        irr &= static_cast<uint8_t>(~bit);
    }
    // Only IRR is visible to the program (OCW3); a bare level change is not
    // news for the machine's idle-poll detection.
    if (irr != irrBefore) Changed();
}

uint8_t Pic8259::Read(uint16_t port) {
    if (port == PIC_DATA) return imr;
    return readIsr_ ? isr : irr;
}

void Pic8259::Write(uint16_t port, uint8_t value) {
    Changed();
    if (port == PIC_COMMAND) {
        if (value & PIC_ICW1) {
            // Initialisation clears the mask and in-service levels and
            // forgets latched edges; ICW2 (vector base) and friends follow.
            icw1_ = value;
            imr = 0;
            isr = 0;
            irr = 0;
            readIsr_ = false;
            initStep_ = 2;
            return;
        }
        if (value & PIC_OCW3) {
            if ((value & 0x03) == PIC_OCW3_READ_ISR) readIsr_ = true;
            if ((value & 0x03) == PIC_OCW3_READ_IRR) readIsr_ = false;
            return;
        }
        if ((value & 0xE0) == PIC_EOI) {
            for (int i = 0; i < 8; i++) {
                if (isr & (1u << i)) {
                    isr &= static_cast<uint8_t>(~(1u << i));
                    break;
                }
            }
        } else if ((value & 0xE0) == PIC_SPECIFIC_EOI) {
            isr &= static_cast<uint8_t>(~(1u << (value & 7)));
        }
        // Rotation and priority commands: not used on a PC, ignored.
        return;
    }
    switch (initStep_) {
    case 2:
        vectorBase = value & 0xF8;
        initStep_ = (icw1_ & PIC_ICW1_SNGL) ? 4 : 3;
        if (initStep_ == 4 && !(icw1_ & PIC_ICW1_IC4)) initStep_ = 0;
        return;
    case 3: initStep_ = (icw1_ & PIC_ICW1_IC4) ? 4 : 0; return;
    case 4: initStep_ = 0; return;
    default: imr = value; return;
    }
}

int Pic8259::Pending() const {
    uint8_t ready = irr & static_cast<uint8_t>(~imr);
    for (int i = 0; i < 8; i++) {
        uint8_t bit = static_cast<uint8_t>(1u << i);
        if (isr & bit) return -1;  // this level and all below it wait for its EOI
        if (ready & bit) return i;
    }
    return -1;
}

void Pic8259::Acknowledge(int irq) {
    uint8_t bit = static_cast<uint8_t>(1u << irq);
    irr &= static_cast<uint8_t>(~bit);
    isr |= bit;
    Changed();
}

}  // namespace sim
