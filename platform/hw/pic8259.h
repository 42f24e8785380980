#pragma once
// The 8259A interrupt controller as the PC wires it: one chip at ports 20h
// and 21h, programmed by the BIOS to put IRQ0-7 on vectors 08h-0Fh.
#include <stdint.h>

const uint16_t PIC_COMMAND = 0x20;  // write ICW1, OCW2, OCW3; read IRR or ISR
const uint16_t PIC_DATA = 0x21;     // write ICW2-4, then OCW1: the interrupt mask (IMR)

const uint8_t PIC_EOI = 0x20;            // OCW2: non-specific end of interrupt
const uint8_t PIC_SPECIFIC_EOI = 0x60;   // OCW2: end of interrupt for IRQ (low 3 bits)
const uint8_t PIC_ICW1 = 0x10;           // command port: start of initialisation
const uint8_t PIC_ICW1_IC4 = 0x01;       // ICW4 follows
const uint8_t PIC_ICW1_SNGL = 0x02;      // single chip: no ICW3
const uint8_t PIC_OCW3 = 0x08;           // command port: OCW3 rather than OCW2
const uint8_t PIC_OCW3_READ_ISR = 0x03;  // OCW3: next read of 20h gives ISR
const uint8_t PIC_OCW3_READ_IRR = 0x02;  // OCW3: next read of 20h gives IRR

const uint8_t PIC_VECTOR_BASE = 0x08;  // the vector of IRQ0 as the PC BIOS sets it
