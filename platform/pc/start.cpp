// Start-up of a .COM program: segments, stack, BSS, the memory block,
// command line, main.
#include <stdint.h>

#include "platform/crt.h"
#include "platform/pc/layout.h"
#include "platform/pc/runtime.h"

int main(int argc, char** argv);

extern "C" {
// From the linker script: the heap starts at the start-up section, which
// ends the image.
extern uint8_t __heap_start[];
extern uint8_t __image_end[];
// The command tail in the PSP at 80h: a length byte, then the text up to CR.
extern const uint8_t __psp_tail[128];

// Called from assembly with the argument on the stack.
[[noreturn]] __attribute__((regparm(0))) void HoraStart(uint32_t stackTop);
// The message and status 3 of a block too small to run in.
[[noreturn]] void HoraNoRoom();
// Called from assembly on the stack at the top of the block.
[[noreturn]] __attribute__((used, noinline)) void HoraRun();
}

// DOS enters a .COM with CS = DS = ES = SS and SP near the top of the
// segment; the upper half of ESP is undefined, yet compiled code addresses
// the stack through all of ESP. SP is FFFEh when the block DOS gave has
// 64 KiB or more, and otherwise should be its top, but DOSBox sets FFFEh
// whatever the block: the block's end comes from the PSP (the segment past
// it at 0002h). BSS must be zero before any C++ runs. In a block too small
// for the image and its stack there is no room to run at all, and the
// program ends as it would when its heap runs out. All of this runs once,
// before the heap is set up: only the jump that DOS enters at 100h stays
// resident, the rest is start-up code.
asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    jmp startSegments
    .section .startup_only.text,"ax",@progbits
startSegments:
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movzwl %sp, %ebx
    movzwl 2, %edx
    subw %ax, %dx
    cmpw $0x1000, %dx
    jae startStack
    shll $4, %edx
    cmpl %edx, %ebx
    jbe startStack
    movl %edx, %ebx
startStack:
    andl $0xFFFC, %ebx
    cli
    movw %ax, %ss
    movl %ebx, %esp
    sti
    cld
    cmpw $__image_end + )" HL_PC_TEXT(HL_PC_START_ROOM) R"(, %sp
    jb HoraNoRoom
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    pushl %esp
    calll HoraStart
    .globl HoraNoRoom
HoraNoRoom:
    movw $0x4000, %ax
    movw $2, %bx
    movw $startNoRoomText, %dx
    movw $startNoRoomEnd - startNoRoomText, %cx
    int $0x21
    movw $0x4C03, %ax
    int $0x21
startNoRoomText:
    .ascii "\r\nAbnormal program termination\r\n"
startNoRoomEnd:
    .text
)");

namespace {

// The main stack and a heap block's overhead: platform/pc/layout.h.
const uint16_t kStackBytes = HL_PC_MAIN_STACK;
const uint16_t kBlockOverhead = HL_PC_BLOCK_OVERHEAD;
// At most 127 tail bytes, so at most 64 arguments and the program name.
const int kMaxArgs = 66;

// Read only by main's arguments, which the start-up alone reads.
HL_STARTUP_DATA const char kProgramName[] = "HORALINK";
// Written and read only before the port is opened: in the start-up
// section, where the heap reuses them (not zeroed: SplitTail fills what is
// read).
__attribute__((section(".startup_only.bss"))) char gTail[128];
__attribute__((section(".startup_only.bss"))) char* gArgv[kMaxArgs];
// The block's new size, or 0 when DOS gave less than the program wants.
HL_STARTUP_VAR uint16_t gKeepParagraphs;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

HL_STARTUP int SplitTail() {
    uint16_t length = __psp_tail[0];
    if (length > 126) length = 126;
    uint16_t n = 0;
    while (n < length && __psp_tail[1 + n] != '\r') {
        gTail[n] = static_cast<char>(__psp_tail[1 + n]);
        n++;
    }
    gTail[n] = '\0';

    int argc = 0;
    gArgv[argc++] = const_cast<char*>(kProgramName);
    char* p = gTail;
    for (;;) {
        while (IsBlank(*p)) *p++ = '\0';
        if (*p == '\0' || argc == kMaxArgs - 1) break;
        gArgv[argc++] = p;
        while (*p != '\0' && !IsBlank(*p)) p++;
    }
    gArgv[argc] = nullptr;
    return argc;
}

}  // namespace

// The block is to hold the PSP, the image with BSS, the heap over the
// start-up section at the image's end, and the stack, in that order, and no
// more. The stack must stay clear of the start-up code, which runs on it.
// When DOS gave less, the stack stays at the top of what there is and the
// heap gets the rest, so an allocation fails and the program ends with
// status 3 as on any other shortage.
HL_STARTUP void HoraStart(uint32_t stackTop) {
    const uint32_t heapStart = reinterpret_cast<uintptr_t>(__heap_start);
    const uint32_t imageEnd = reinterpret_cast<uintptr_t>(__image_end);
    if (stackTop < imageEnd + kStackBytes) HoraNoRoom();
    const uint32_t heap = kHeapNeed.bytes + uint32_t{kHeapNeed.blocks} * kBlockOverhead;
    uint32_t heapEnd = heapStart + heap;
    if (heapEnd < imageEnd) heapEnd = imageEnd;
    uint32_t top = (heapEnd + kStackBytes + 15) & ~uint32_t{15};
    if (top <= stackTop) {
        gKeepParagraphs = static_cast<uint16_t>(top >> 4);
    } else {
        top = stackTop;
    }
    HeapInit(__heap_start, reinterpret_cast<uint8_t*>(top - kStackBytes));
    asm volatile("movl %0, %%esp\n\tcalll HoraRun" : : "r"(top) : "memory");
    __builtin_unreachable();
}

namespace {

// Run on the stack at the block's new top, which the block then ends at.
HL_STARTUP void ShrinkBlock() {
    if (gKeepParagraphs != 0) {
        // int 21h 4Ah on the PSP's segment (ES = CS): the rest goes back to
        // DOS for whatever runs beside or after this program.
        uint16_t ax = 0x4A00;
        asm volatile("int $0x21" : "+a"(ax) : "b"(gKeepParagraphs) : "cc", "memory");
    }
}

}  // namespace

void HoraRun() {
    ShrinkBlock();
    int argc = SplitTail();
    ProgramExit(main(argc, gArgv));
}
