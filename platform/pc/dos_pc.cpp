// DOS services of dos.h through int 21h, and the break trap.
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/pc/runtime.h"

extern "C" {
// The environment's segment in the PSP (from the linker script).
extern uint16_t __psp_environment;
// Set by the break handler below, cleared only by the trap's install and
// removal.
volatile uint8_t gBreakPending;
void HoraBreakHandler();
}

// Vector 23h (DOS: Ctrl-C seen) and 1Bh (BIOS: Ctrl-Break pressed) both come
// here. Returning with iret tells DOS to carry on with the interrupted call
// instead of ending the program. DS is whatever the interrupted code had, so
// the flag is reached through CS.
asm(R"(
    .text
    .globl HoraBreakHandler
HoraBreakHandler:
    movb $1, %cs:gBreakPending
    iretw
)");

namespace {

bool gTrapInstalled;
IntVector gPrevious23;
IntVector gPrevious1B;

}  // namespace

int DosKeyPressed() {
    uint16_t ax = 0x0B00;
    asm volatile("int $0x21" : "+a"(ax) : : "cc", "memory");
    // A Ctrl-C that DOS took out of the keyboard buffer for the break
    // handler is no longer there to be seen: the flag stands in for it.
    return (ax & 0xFF) != 0 || gBreakPending != 0;
}

uint16_t DosDeviceInfo(uint16_t handle) {
    uint16_t ax = 0x4400;
    uint16_t dx = 0;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "+d"(dx), "=@ccc"(failed) : "b"(handle) : "memory");
    return failed ? 0 : dx;
}

// Bit 7: a device; bit 0: the console's input.
int DosStdinIsConsole() { return (DosDeviceInfo(0) & 0x81) == 0x81; }

IntVector DosGetVector(uint8_t vector) {
    uint16_t ax = 0x3500 | vector;
    uint16_t offset;
    uint16_t segment;
    asm volatile(
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "movw %%es, %%dx\n\t"
        "popw %%es"
        : "+a"(ax), "=b"(offset), "=d"(segment)
        :
        : "cc");
    return (uint32_t{segment} << 16) | offset;
}

// Out of line: a call is smaller than the copies that link-time
// optimisation made in its callers.
HL_OUT_OF_LINE void DosSetVector(uint8_t vector, IntVector handler) {
    uint16_t ax = 0x2500 | vector;
    uint16_t segment = static_cast<uint16_t>(handler >> 16);
    asm volatile(
        "pushw %%ds\n\t"
        "movw %%cx, %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        : "+a"(ax)
        : "c"(segment), "d"(static_cast<uint16_t>(handler))
        : "cc", "memory");
}

// Out of line: a call is smaller than its copies in its two callers.
HL_OUT_OF_LINE void DosGetTime(DosTime* time) {
    uint16_t ax = 0x2C00;
    uint16_t cx;
    uint16_t dx;
    asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=d"(dx) : : "cc");
    time->hour = static_cast<uint8_t>(cx >> 8);
    time->minute = static_cast<uint8_t>(cx);
    time->second = static_cast<uint8_t>(dx >> 8);
    time->hundredths = static_cast<uint8_t>(dx);
}

int DosSetTime(const DosTime* time) {
    uint16_t ax = 0x2D00;
    uint16_t cx = static_cast<uint16_t>(time->hour << 8 | time->minute);
    uint16_t dx = static_cast<uint16_t>(time->second << 8 | time->hundredths);
    asm volatile("int $0x21" : "+a"(ax) : "c"(cx), "d"(dx) : "cc", "memory");
    return (ax & 0xFF) == 0 ? 0 : -1;
}

// Out of line: a call is smaller than its inlined copies.
HL_OUT_OF_LINE void DosGetDate(DosDate* date) {
    uint16_t ax = 0x2A00;
    uint16_t cx;
    uint16_t dx;
    asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=d"(dx) : : "cc");
    date->year = cx;
    date->month = static_cast<uint8_t>(dx >> 8);
    date->day = static_cast<uint8_t>(dx);
    date->dayOfWeek = static_cast<uint8_t>(ax);
}

int DosSetDate(const DosDate* date) {
    uint16_t ax = 0x2B00;
    uint16_t dx = static_cast<uint16_t>(date->month << 8 | date->day);
    asm volatile("int $0x21" : "+a"(ax) : "c"(date->year), "d"(dx) : "cc", "memory");
    return (ax & 0xFF) == 0 ? 0 : -1;
}

// ES = DS in the tiny model: ES:DI is the new name.
int DosRenameFile(const char* from, const char* to) {
    uint16_t ax = 0x5600;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(from), "D"(to) : "memory");
    return failed ? -1 : 0;
}

int DosDeleteFile(const char* name) {
    uint16_t ax = 0x4100;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(name) : "memory");
    return failed ? -1 : 0;
}

void BreakTrapInstall() {
    if (gTrapInstalled) return;
    gPrevious23 = DosGetVector(0x23);
    gPrevious1B = DosGetVector(0x1B);
    gBreakPending = 0;
    IntVector handler = CodeAddress(HoraBreakHandler);
    DosSetVector(0x23, handler);
    DosSetVector(0x1B, handler);
    gTrapInstalled = true;
}

int BreakTrapTripped() { return gBreakPending; }

void BreakTrapRemove() {
    if (!gTrapInstalled) return;
    DosSetVector(0x1B, gPrevious1B);
    DosSetVector(0x23, gPrevious23);
    gTrapInstalled = false;
    gBreakPending = 0;
}

HL_STARTUP void DosReleaseEnvironment() {
    uint16_t segment = __psp_environment;
    if (segment == 0) return;
    uint16_t ax = 0x4900;
    asm volatile(
        "pushw %%es\n\t"
        "movw %%dx, %%es\n\t"
        "int $0x21\n\t"
        "popw %%es"
        : "+a"(ax)
        : "d"(segment)
        : "cc", "memory");
    // Nothing may read the block now that DOS can hand it out again.
    __psp_environment = 0;
}

// DosGetEnv: EAX name, EDX out, ECX size (regparm). The environment's
// strings, NAME=VALUE each ended by a NUL and an empty one after them, are
// read through ES; DOS keeps them within 32 KiB, and a block whose end is
// damaged is not read beyond that. The string instructions name their
// 16-bit operands, so that they take SI and DI and not ESI and EDI. Only
// the start-up reads the environment: the routine is in its section.
extern "C" int16_t HoraGetEnv(const char* name, char* out, uint16_t size);
asm(R"(
    .section .startup_only.text,"ax",@progbits
    .globl HoraGetEnv
HoraGetEnv:
    pushl %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    pushw %es
    movw %ax, %bp
    movw %dx, %bx
    movw %cx, %dx
    movb $0, (%bx)
    movw __psp_environment, %ax
    testw %ax, %ax
    jz .LenvNone
    movw %ax, %es
    xorw %di, %di
.LenvEntry:
    cmpw $0x8000, %di
    jae .LenvNone
    cmpb $0, %es:(%di)
    je .LenvNone
    movw %bp, %si
.LenvName:
    lodsb (%si), %al
    testb %al, %al
    jz .LenvNameEnd
    scasb %es:(%di), %al
    je .LenvName
    decw %di
    jmp .LenvSkip
.LenvNameEnd:
    cmpb $0x3D, %es:(%di)
    jne .LenvSkip
    incw %di
    xorw %cx, %cx
.LenvCopy:
    movb %es:(%di), %al
    incw %di
    testb %al, %al
    jz .LenvFound
    incw %cx
    cmpw %dx, %cx
    jae .LenvNone
    movb %al, (%bx)
    incw %bx
    movb $0, (%bx)
    jmp .LenvCopy
.LenvSkip:
    movw $0x8000, %cx
    subw %di, %cx
    xorb %al, %al
    repne scasb %es:(%di), %al
    jmp .LenvEntry
.LenvFound:
    movw %cx, %ax
    jmp .LenvOut
.LenvNone:
    movw $-1, %ax
.LenvOut:
    movswl %ax, %eax
    popw %es
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    retl
    .text
)");

HL_STARTUP int16_t DosGetEnv(const char* name, char* out, uint16_t size) {
    return HoraGetEnv(name, out, size);
}
