// Start-up of HORALINK.COM: segments, stack, BSS, command line, main.
#include <stdint.h>

#include "platform/crt.h"
#include "platform/pc/runtime.h"

int main(int argc, char** argv);

extern "C" {
// From the linker script.
extern uint8_t __bss_end[];
// The command tail in the PSP at 80h: a length byte, then the text up to CR.
extern const uint8_t __psp_tail[128];

// Called from assembly with the argument on the stack.
[[noreturn]] __attribute__((regparm(0))) void HoraStart(uint32_t stackTop);
}

// DOS enters a .COM with CS = DS = ES = SS and SP near the top of the
// segment; the upper half of ESP is undefined, yet compiled code addresses
// the stack through all of ESP. BSS must be zero before any C++ runs.
asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cli
    movw %ax, %ss
    movzwl %sp, %esp
    andl $0xFFFC, %esp
    sti
    cld
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    pushl %esp
    calll HoraStart
    .text
)");

namespace {

// Room kept for the stack below its top; the heap ends there.
const uint32_t kStackReserve = 4096;
// At most 127 tail bytes, so at most 64 arguments and the program name.
const int kMaxArgs = 66;

char gProgramName[] = "HORALINK";
char gTail[128];
char* gArgv[kMaxArgs];

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int SplitTail() {
    uint16_t length = __psp_tail[0];
    if (length > 126) length = 126;
    uint16_t n = 0;
    while (n < length && __psp_tail[1 + n] != '\r') {
        gTail[n] = static_cast<char>(__psp_tail[1 + n]);
        n++;
    }
    gTail[n] = '\0';

    int argc = 0;
    gArgv[argc++] = gProgramName;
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

void HoraStart(uint32_t stackTop) {
    uint8_t* top = reinterpret_cast<uint8_t*>(stackTop);
    HeapInit(__bss_end, top > __bss_end + kStackReserve ? top - kStackReserve : __bss_end);
    int argc = SplitTail();
    ProgramExit(main(argc, gArgv));
}
