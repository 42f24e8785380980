// I/O ports, the interrupt flag and the two hardware interrupt entries.
#include "platform/pc/layout.h"
#include "platform/pc/runtime.h"
#include "platform/ports.h"

extern "C" {
// The bodies that the entries run, by entry number.
IsrBody gIsrBodies[2];
// The interrupt stack's segment, in the far address that the entries load
// with lss; IsrEntry fills it in.
extern uint16_t isrStackSegment;
void HoraIsrEntry0();
void HoraIsrEntry1();
}

// An interrupt can arrive while DOS, the BIOS or anyone else runs, on any
// stack and with any DS and ES, and compiled code relies on SS = DS = ES and
// on the upper half of ESP being zero. So each entry saves the interrupted
// SS:ESP, moves to a private stack in this segment, saves every 32-bit
// general register and every segment register there, and calls its body
// with the tiny model's segments and a clear direction flag. lss moves to the
// private stack and back in one instruction each, so no interrupt or trap
// can find SS and ESP from two different stacks. The entries
// share one stack (HL_PC_ISR_STACK bytes) and one save area: handlers run
// with interrupts off and never nest.
asm(R"(
    .text
    .globl HoraIsrEntry0
    .globl HoraIsrEntry1
HoraIsrEntry0:
    movw $0, %cs:isrBodyOffset
    jmp isrCommon
HoraIsrEntry1:
    movw $4, %cs:isrBodyOffset
isrCommon:
    movl %esp, %cs:isrSaved
    movw %ss, %cs:isrSaved+4
    lssl %cs:isrStackFar, %esp
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    movw isrBodyOffset, %bx
    calll *gIsrBodies(%bx)
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    lssl %cs:isrSaved, %esp
    iretw

    .bss
    .balign 4
isrSaved:
    .long 0
    .word 0
isrBodyOffset:
    .word 0
# Its size: platform/pc/layout.h; scripts/report finds the deepest use.
isrStackBottom:
    .space )" HL_PC_TEXT(HL_PC_ISR_STACK) R"(
isrStackTop:

    .data
    .balign 2
isrStackFar:
    .long isrStackTop
    .globl isrStackSegment
isrStackSegment:
    .word 0
    .text
)");

uint8_t InByte(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void OutByte(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

void InterruptsOff() { asm volatile("cli" : : : "memory"); }

void InterruptsOn() { asm volatile("sti" : : : "memory"); }

void CpuRelax() {}

void SharedAccessPoint() {}

IntVector CodeAddress(void (*routine)()) {
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return (uint32_t{cs} << 16) | static_cast<uint16_t>(reinterpret_cast<uintptr_t>(routine));
}

IntVector IsrEntry(uint8_t entry, IsrBody body) {
    entry &= 1;
    isrStackSegment = static_cast<uint16_t>(CodeAddress(HoraIsrEntry0) >> 16);
    gIsrBodies[entry] = body;
    return CodeAddress(entry == 0 ? HoraIsrEntry0 : HoraIsrEntry1);
}
