// PROBE.COM as the parent of another program (see exec.h). The trace uses
// the CPU's trap flag: with TF set, the CPU raises int 1 after each
// instruction, and an interrupt or INT clears TF for its handler and the
// handler's iret puts it back. So counting the traps whose saved flags still
// hold TF counts the program's own instructions, each DOS or BIOS call as
// one, and nothing of DOS, the BIOS or other handlers.
#include "platform/pc/probe/exec.h"

#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/pc/runtime.h"

namespace {

// The assembly below has both numbers too.
const uint16_t kHistogramSize = 512;  // instructions an interrupt may take, counted
const uint16_t kMaxBlocks = 48;       // memory blocks the chain may have, read

}  // namespace

// Named by the assembly below; the link-time optimiser does not see inside
// it, so each one is marked as used.
extern "C" {
__attribute__((used)) volatile IntVector gPreviousDos;    // int 21h as the trace found it
__attribute__((used)) volatile IntVector gPreviousTimer;  // int 08h
__attribute__((used)) volatile uint16_t gFirstMcb;        // the memory chain's first block
__attribute__((
    used)) volatile uint16_t gPortEntry[2];           // the program's port handler: offset, segment
__attribute__((used)) volatile uint16_t gPortBase;    // its UART
__attribute__((used)) volatile uint8_t gPortWrapped;  // the handler's vector points at the wrapper
__attribute__((used)) volatile uint8_t gDataReady;    // LSR bit 0 before the handler ran
__attribute__((used)) volatile uint8_t gStepMain;     // step the main code between interrupts
__attribute__((used)) volatile uint8_t gPendingStep;  // to start at the DOS call's return
__attribute__((used)) volatile uint8_t gMarkerStepped;  // it was stepped up to the set-time call
__attribute__((used)) volatile uint32_t gSteps;         // traps since the last reset
__attribute__((used)) volatile uint32_t gMainSofar;     // the main code's, while a handler runs
__attribute__((used)) volatile uint32_t gLastIsrSteps;  // of the last interrupt with a byte
__attribute__((used)) volatile uint16_t gIsrReceive[kHistogramSize];  // by instructions, data ready
__attribute__((used)) volatile uint16_t gIsrOther[kHistogramSize];    // the same, no data ready
__attribute__((used)) volatile uint8_t gSetTimeSeen;
__attribute__((used)) volatile uint32_t gMarkerIsrSteps;   // the last byte's interrupt before it
__attribute__((used)) volatile uint32_t gMarkerMainSteps;  // all that ran after that interrupt
__attribute__((used)) volatile uint16_t gChildPsp;
__attribute__((used)) volatile uint16_t gBlockCount;
__attribute__((used)) volatile uint16_t gBlockSegment[kMaxBlocks];
__attribute__((used)) volatile uint16_t gBlockOwner[kMaxBlocks];
__attribute__((used)) volatile uint16_t gBlockSize[kMaxBlocks];  // paragraphs, the head not counted

void ProbeDosHook();
void ProbeTimerHook();
void ProbePortWrapper();
void ProbeStep();
// int 21h 4B00h: 0 when the program ran, else 80000000h | DOS's error code.
__attribute__((regparm(0))) uint32_t ProbeExec(const char* name, const void* parameters);
}

asm(R"(
    .text
# EXEC may leave no register as it was, SS:SP included (DOS 2 did not keep
# them); the flags tell whether it ran.
    .globl ProbeExec
ProbeExec:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movl 28(%esp), %edx
    movl 32(%esp), %ebx
    movl %esp, %cs:execSaved
    movw %ss, %cs:execSaved+4
    movw $0x4B00, %ax
    int $0x21
    lssl %cs:execSaved, %esp
    movl $0, %ecx
    jnc execRan
    movzwl %ax, %ecx
    orl $0x80000000, %ecx
execRan:
    pushfw
    popw %ax
    andw $0xFEFF, %ax
    pushw %ax
    popfw
    cld
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    movl %ecx, %eax
    retl

# int 1: one instruction of the traced program has run.
    .globl ProbeStep
ProbeStep:
    pushw %bp
    movw %sp, %bp
    testb $1, 7(%bp)
    jz stepDone
    addl $1, %cs:gSteps
# A main code that waits (for the next byte, say) is left to run at full
# speed until the next interrupt of the port.
    cmpl $100000, %cs:gSteps
    jb stepDone
    andw $0xFEFF, 6(%bp)
stepDone:
    popw %bp
    iretw

# int 21h while the traced program runs.
    .globl ProbeDosHook
ProbeDosHook:
    cmpb $0x25, %ah
    je hookSetVector
    cmpb $0x2D, %ah
    je hookSetTime
    cmpb $0, %cs:gStepMain
    jne hookStepped
hookChain:
    ljmpw *%cs:gPreviousDos

# While the program is stepped, its DOS calls return through here: a byte
# that came during the call (the wrapper could not step DOS) starts the
# stepping at the return. DOS's result flags go into the caller's frame.
hookStepped:
    pushfw
    lcallw *%cs:gPreviousDos
    pushw %bp
    movw %sp, %bp
    pushw %ax
    pushfw
    popw %ax
    andw $0x08D5, %ax
    andw $0xF72A, 6(%bp)
    orw %ax, 6(%bp)
    cmpb $0, %cs:gPendingStep
    je hookReturn
    movb $0, %cs:gPendingStep
    orw $0x100, 6(%bp)
hookReturn:
    popw %ax
    popw %bp
    iretw

# The first handler for IRQ4 or IRQ3 is noted, and the wrapper goes into
# the vector in its place; DS and DX come back as the program gave them.
hookSetVector:
    cmpb $0, %cs:gPortWrapped
    jne hookChain
    cmpb $0x0C, %al
    je hookPort
    cmpb $0x0B, %al
    jne hookChain
hookPort:
    movw %dx, %cs:gPortEntry
    movw %ds, %cs:gPortEntry+2
    movb $1, %cs:gPortWrapped
    movw $0x3F8, %cs:gPortBase
    cmpb $0x0C, %al
    je hookPortBase
    movw $0x2F8, %cs:gPortBase
hookPortBase:
    pushw %ds
    pushw %dx
    pushw %cs
    popw %ds
    movw $ProbePortWrapper, %dx
    pushfw
    lcallw *%cs:gPreviousDos
    popw %dx
    popw %ds
    iretw

# The first set-time call: the step counts so far, the end of stepping,
# and the memory chain as it is now.
hookSetTime:
    cmpb $0, %cs:gSetTimeSeen
    jne hookChain
    movb $1, %cs:gSetTimeSeen
    movb $0, %cs:gStepMain
    pushw %bp
    movw %sp, %bp
    testb $1, 7(%bp)
    setnz %cs:gMarkerStepped
    cmpb $0, %cs:gPendingStep
    je hookStepsKept
    movb $0, %cs:gMarkerStepped
hookStepsKept:
    andw $0xFEFF, 6(%bp)
    popw %bp
    pushal
    pushw %ds
    pushw %es
    movw %cs, %ax
    movw %ax, %ds
    movl gSteps, %eax
    movl %eax, gMarkerMainSteps
    movl gLastIsrSteps, %eax
    movl %eax, gMarkerIsrSteps
    movb $0x62, %ah
    pushfw
    lcallw *gPreviousDos
    movw %bx, gChildPsp
    movw gFirstMcb, %ax
    xorw %si, %si
hookWalk:
    movw %ax, %es
    movw %ax, gBlockSegment(%si)
    movw %es:1, %cx
    movw %cx, gBlockOwner(%si)
    movw %es:3, %dx
    movw %dx, gBlockSize(%si)
    addw $2, %si
    cmpb $0x5A, %es:0
    je hookWalked
    cmpw $2 * 48, %si
    jae hookWalked
    addw %dx, %ax
    incw %ax
    jmp hookWalk
hookWalked:
    shrw $1, %si
    movw %si, gBlockCount
    popw %es
    popw %ds
    popal
    jmp hookChain

# IRQ0: a byte that came while the BIOS's timer handler ran (it takes other
# interrupts once it has sent its end of interrupt) starts the stepping when
# the handler returns to the program.
    .globl ProbeTimerHook
ProbeTimerHook:
    pushfw
    lcallw *%cs:gPreviousTimer
    cmpb $0, %cs:gPendingStep
    je timerDone
    call stepIfProgram
    jnc timerDone
    movb $0, %cs:gPendingStep
timerDone:
    iretw

# Sets TF in the interrupt frame above the return address when that frame
# returns to the program's own code: DOS and the BIOS may be in the middle
# of anything. CF: it was set.
stepIfProgram:
    pushw %bp
    pushw %ax
    movw %sp, %bp
    movw 8(%bp), %ax
    cmpw %cs:gPortEntry+2, %ax
    clc
    jne stepIfProgramDone
    orw $0x100, 10(%bp)
    stc
stepIfProgramDone:
    popw %ax
    popw %bp
    ret

# IRQ4 or IRQ3: the program's handler, single-stepped, returns here. The
# main code's count goes on across an interrupt with no received byte (its
# instructions counted in), and starts again after one with a byte: the
# count at the set-time call runs from the last byte received before it,
# the marker's line feed.
    .globl ProbePortWrapper
ProbePortWrapper:
    pushw %ax
    pushw %dx
    movw %cs:gPortBase, %dx
    addw $5, %dx
    inb %dx, %al
    andb $1, %al
    movb %al, %cs:gDataReady
    popw %dx
    popw %ax
    pushl %cs:gSteps
    popl %cs:gMainSofar
    movl $0, %cs:gSteps
    pushfw
    pushw %cs
    pushw $wrapperBack
    pushfw
    pushw %bp
    movw %sp, %bp
    orw $0x100, 2(%bp)
    popw %bp
    pushw %cs:gPortEntry+2
    pushw %cs:gPortEntry
    iretw
wrapperBack:
    pushl %eax
    pushw %bx
# The trap after each instruction but the handler's iret.
    movl %cs:gSteps, %eax
    incl %eax
    cmpb $0, %cs:gDataReady
    je wrapperNoByte
    movl %eax, %cs:gLastIsrSteps
    movl $0, %cs:gSteps
    cmpl $512, %eax
    jae wrapperCounted
    movw %ax, %bx
    shlw $1, %bx
    incw %cs:gIsrReceive(%bx)
    jmp wrapperCounted
wrapperNoByte:
    movl %eax, %cs:gSteps
    addl %cs:gMainSofar, %eax
    xchgl %eax, %cs:gSteps
    cmpl $512, %eax
    jae wrapperCounted
    movw %ax, %bx
    shlw $1, %bx
    incw %cs:gIsrOther(%bx)
wrapperCounted:
    popw %bx
    popl %eax
    cmpb $0, %cs:gStepMain
    je wrapperDone
    call stepIfProgram
    jc wrapperDone
# A byte that came inside DOS or the BIOS: the stepping starts when it
# returns to the program.
    cmpb $0, %cs:gDataReady
    je wrapperDone
    movb $1, %cs:gPendingStep
wrapperDone:
    iretw

    .bss
    .balign 4
execSaved:
    .long 0
    .word 0
    .text
)");

namespace {

struct ExecParameters {
    uint16_t environment;  // 0: a copy of this program's
    uint16_t tail[2];      // offset, segment
    uint16_t fcb1[2];
    uint16_t fcb2[2];
};

char gExecTail[128];
ExecParameters gExecParameters;

uint16_t CodeSegment() { return static_cast<uint16_t>(CodeAddress(ProbeStep) >> 16); }

// The command tail: a length byte, the arguments each after a blank, CR.
void BuildParameters(int argc, char** argv) {
    uint16_t n = 0;
    for (int i = 0; i < argc; i++) {
        uint16_t length = TextLength(argv[i]);
        if (n + 1 + length > 125) break;
        gExecTail[1 + n++] = ' ';
        CopyBytes(gExecTail + 1 + n, argv[i], length);
        n = static_cast<uint16_t>(n + length);
    }
    gExecTail[0] = static_cast<char>(n);
    gExecTail[1 + n] = '\r';
    const uint16_t cs = CodeSegment();
    gExecParameters.environment = 0;
    gExecParameters.tail[0] = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(gExecTail));
    gExecParameters.tail[1] = cs;
    gExecParameters.fcb1[0] = 0x5C;
    gExecParameters.fcb1[1] = cs;
    gExecParameters.fcb2[0] = 0x6C;
    gExecParameters.fcb2[1] = cs;
}

// Prints what EXEC and function 4Dh say; 0 when the program ran.
int Exec(const char* program, int argc, char** argv) {
    BuildParameters(argc, argv);
    uint32_t result = ProbeExec(program, &gExecParameters);
    if (result != 0) {
        ConPrintf("exec failed %u\n", static_cast<unsigned>(result & 0xFFFF));
        return 1;
    }
    uint16_t ax = 0x4D00;
    asm volatile("int $0x21" : "+a"(ax) : : "cc", "memory");
    ConPrintf("exit %u\n", ax & 0xFF);
    return 0;
}

// int 21h 48h: the segment of a new block, 0 when there is no room; the
// largest free block's size, in paragraphs, in `largest` either way.
uint16_t DosAllocate(uint16_t paragraphs, uint16_t* largest) {
    uint16_t ax = 0x4800;
    uint16_t bx = paragraphs;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "=@ccc"(failed) : : "memory");
    *largest = bx;
    return failed ? 0 : ax;
}

void DosFree(uint16_t segment) {
    uint16_t ax = 0x4900;
    asm volatile("pushw %%es\n\tmovw %%dx, %%es\n\tint $0x21\n\tpopw %%es"
                 : "+a"(ax)
                 : "d"(segment)
                 : "cc", "memory");
}

uint16_t FirstMcb() {
    uint16_t segment;
    asm volatile(
        "pushw %%es\n\t"
        "movb $0x52, %%ah\n\t"
        "int $0x21\n\t"
        "movw %%es:-2(%%bx), %%ax\n\t"
        "popw %%es"
        : "=a"(segment)
        :
        : "ebx", "cc", "memory");
    return segment;
}

uint16_t MostFrequent(const volatile uint16_t* histogram, uint32_t* total) {
    uint16_t best = 0;
    *total = 0;
    for (uint16_t i = 0; i < kHistogramSize; i++) {
        *total += histogram[i];
        if (histogram[i] > histogram[best]) best = i;
    }
    return best;
}

}  // namespace

int RunInLowMemory(uint16_t paragraphs, const char* errFile, const char* program, int argc,
                   char** argv) {
    int file = FileCreate(errFile);
    uint16_t ax = 0x4600;
    asm volatile("int $0x21" : "+a"(ax) : "b"(file), "c"(2) : "cc", "memory");
    uint16_t largest = 0;
    DosAllocate(0xFFFF, &largest);
    uint16_t taken = 0;
    // Splitting a block costs a paragraph for the new block's head.
    if (largest > paragraphs + 1)
        taken = DosAllocate(static_cast<uint16_t>(largest - paragraphs - 1), &largest);
    DosAllocate(0xFFFF, &largest);
    ConPrintf("free %u paragraphs\n", largest);
    int status = Exec(program, argc, argv);
    if (taken != 0) DosFree(taken);
    return status;
}

int TraceRun(const char* program, int argc, char** argv) {
    gFirstMcb = FirstMcb();
    gStepMain = 1;
    gPreviousDos = DosGetVector(0x21);
    IntVector previousStep = DosGetVector(0x01);
    gPreviousTimer = DosGetVector(0x08);
    DosSetVector(0x01, CodeAddress(ProbeStep));
    InterruptsOff();
    DosSetVector(0x08, CodeAddress(ProbeTimerHook));
    InterruptsOn();
    DosSetVector(0x21, CodeAddress(ProbeDosHook));
    int status = Exec(program, argc, argv);
    DosSetVector(0x21, gPreviousDos);
    InterruptsOff();
    DosSetVector(0x08, gPreviousTimer);
    InterruptsOn();
    DosSetVector(0x01, previousStep);
    if (status != 0) return status;

    ConPrintf("set time seen %d\n", gSetTimeSeen);
    uint32_t programBytes = 0;
    uint16_t otherBlocks = 0;
    uint32_t otherBytes = 0;
    uint32_t largestFree = 0;
    for (uint16_t i = 0; i < gBlockCount; i++) {
        uint32_t bytes = uint32_t{gBlockSize[i]} * 16;
        if (gBlockOwner[i] == 0 && bytes > largestFree) largestFree = bytes;
        if (gBlockOwner[i] != gChildPsp || gChildPsp == 0) continue;
        if (gBlockSegment[i] + 1 == gChildPsp) {
            programBytes = bytes;
        } else {
            otherBlocks++;
            otherBytes += bytes;
        }
    }
    ConPrintf("program block %u bytes\n", static_cast<unsigned>(programBytes));
    ConPrintf("other blocks %u of %u bytes\n", otherBlocks, static_cast<unsigned>(otherBytes));
    ConPrintf("largest free block %u bytes\n", static_cast<unsigned>(largestFree));
    uint32_t receive = 0;
    uint32_t other = 0;
    uint16_t receiveMode = MostFrequent(gIsrReceive, &receive);
    uint16_t otherMode = MostFrequent(gIsrOther, &other);
    uint16_t receiveFewest = 0;
    while (receiveFewest < kHistogramSize && gIsrReceive[receiveFewest] == 0) receiveFewest++;
    ConPrintf("receive interrupts %u, most %u instructions, fewest %u\n",
              static_cast<unsigned>(receive), receiveMode, receiveFewest);
    ConPrintf("other interrupts %u, most %u instructions\n", static_cast<unsigned>(other),
              otherMode);
    ConPrintf("marker interrupt %u instructions, then %u to the set-time call%s\n",
              static_cast<unsigned>(gMarkerIsrSteps), static_cast<unsigned>(gMarkerMainSteps),
              gMarkerStepped ? "" : " (not stepped all the way)");
    return 0;
}
