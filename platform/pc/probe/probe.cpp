// PROBE.COM: exercises the PC runtime and services on DOS and prints what it
// saw, one fact a line, for the DOSBox tests. The first argument picks the
// check; the others are its input.
#include "platform/bios.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/hw/pit8254.h"
#include "platform/netware.h"
#include "platform/pc/probe/exec.h"
#include "platform/ports.h"

extern "C" void* memmove(void*, const void*, unsigned);

// Room for the heap check's blocks: at least three of 5,000 bytes, as the
// program needs, and many small ones.
const HeapNeed kHeapNeed = {64, 24000};

namespace {

const uint8_t kSpareVector = 0x61;  // one of the vectors left to programs
const uint8_t kUserTickVector = 0x1C;

uint32_t ReadTicks() {
    for (;;) {
        uint16_t high = BiosDataWord(BDA_TIMER_HIGH);
        uint16_t low = BiosDataWord(BDA_TIMER_LOW);
        if (BiosDataWord(BDA_TIMER_HIGH) == high) return uint32_t{high} << 16 | low;
    }
}

int ShowArgs(int argc, char** argv) {
    ConPrintf("argc %d\n", argc);
    for (int i = 0; i < argc; i++) ConPrintf("argv[%d] [%s]\n", i, argv[i]);
    ConPrintf("argv[argc] %s\n", argv[argc] == nullptr ? "null" : "set");
    return 0;
}

int ShowFormats() {
    ConPrintf("[%d] [%5d] [%-5d] [%05d] [%u] [%x] [%X] [%04x]\n", -42, 42, 42, -42, 40000u, 0xBEEFu,
              0xBEEFu, 0xAu);
    ConPrintf("[%ld] [%lu] [%lx] [%c] [%s] [%-4s] [%3s] [%%]\n", -2000000000L, 4000000000UL,
              0xDEADBEEFUL, 'Z', "text", "ab", "abcd");
    ConWrite("one\ntwo\r\n", 9);
    return 0;
}

// Allocates blocks of `size` until the heap is exhausted, checks that each
// was zero-filled, frees them, and does it again: the same count must fit.
int ShowHeap(uint16_t size) {
    void* blocks[64];
    int rounds[2] = {0, 0};
    int dirty = 0;
    for (int round = 0; round < 2; round++) {
        int n = 0;
        while (n < 64) {
            uint8_t* b = static_cast<uint8_t*>(MemAlloc(size));
            if (b == nullptr) break;
            for (uint16_t i = 0; i < size; i++) dirty += b[i] != 0;
            FillBytes(b, 0xA5, size);
            blocks[n++] = b;
        }
        rounds[round] = n;
        // Free in an order that leaves holes before the merge.
        for (int i = 0; i < n; i += 2) MemFree(blocks[i]);
        for (int i = 1; i < n; i += 2) MemFree(blocks[i]);
    }
    ConPrintf("blocks %d %d\n", rounds[0], rounds[1]);
    ConPrintf("dirty %d\n", dirty);
    void* big = MemAlloc(60000u);
    ConPrintf("huge %s\n", big == nullptr ? "null" : "granted");
    MemFree(nullptr);
    return 0;
}

int ShowFiles(const char* name) {
    int w = FileCreate(name);
    static const char data[] = "line one\r\nline two\n\x1a\x00tail";
    int wrote = FileWrite(w, data, sizeof data - 1);
    FileClose(w);
    int r = FileOpenRead(name);
    char back[64];
    int got = FileRead(r, back, sizeof back);
    int again = FileRead(r, back + got, sizeof back - got);
    FileClose(r);
    ConPrintf("create %s wrote %d read %d then %d\n", w >= 0 ? "ok" : "failed", wrote, got, again);
    int same = got == static_cast<int>(sizeof data - 1);
    for (int i = 0; same && i < got; i++) same = back[i] == data[i];
    ConPrintf("same %d\n", same);
    ConPrintf("missing %d\n", FileOpenRead("NOSUCH.FIL"));
    ConPrintf("bad name %d\n", FileCreate("NO\\SUCH\\DIR\\X.TXT"));
    return 0;
}

int ShowMemmove() {
    char text[] = "0123456789";
    memmove(text + 2, text, 6);
    ConPrintf("up %s\n", text);
    char text2[] = "0123456789";
    memmove(text2, text2 + 3, 6);
    ConPrintf("down %s\n", text2);
    return 0;
}

volatile uint16_t gBodyRuns;
volatile uint16_t gBodyDs;
volatile uint16_t gBodySs;
volatile uint32_t gBodyEsp;
volatile uint16_t gBodyFlags;

void CountingBody() {
    uint16_t ds, ss, flags;
    uint32_t esp;
    asm volatile("movw %%ds, %0\n\tmovw %%ss, %1\n\tmovl %%esp, %2\n\tpushfw\n\tpopw %3"
                 : "=r"(ds), "=r"(ss), "=r"(esp), "=r"(flags));
    gBodyDs = ds;
    gBodySs = ss;
    gBodyEsp = esp;
    gBodyFlags = flags;
    gBodyRuns = static_cast<uint16_t>(gBodyRuns + 1);
}

void ClobberingBody() {
    gBodyRuns = static_cast<uint16_t>(gBodyRuns + 1);
    asm volatile(
        "movl $0x5A5A5A5A, %%eax\n\tmovl %%eax, %%ebx\n\tmovl %%eax, %%ecx\n\t"
        "movl %%eax, %%edx\n\tmovl %%eax, %%esi\n\tmovl %%eax, %%edi\n\t"
        "movw %%ax, %%fs\n\tmovw %%ax, %%gs\n\tstd"
        :
        :
        : "eax", "ebx", "ecx", "edx", "esi", "edi", "memory");
    asm volatile("cld");
}

// Registers as the interrupted code sees them after the interrupt.
struct Seen {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp, esp;
    uint16_t ds, es, fs, gs, flags;
};

}  // namespace

// Reached from assembly by these names; the link-time optimiser does not
// see inside inline assembly, so each one is marked as used.
extern "C" {
__attribute__((used)) Seen gSeen;
__attribute__((used)) uint32_t gEspBefore;
__attribute__((used)) uint32_t gEspSaved;
}

namespace {

// Raises the spare vector from a state nothing like the program's: DS, ES,
// FS and GS on another segment, known values in every register, the
// direction flag set, and ESP's upper half not zero. Returns the number of
// registers that did not come back as they went in.
int RaiseFromForeignState() {
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "pushw %%fs\n\t"
        "pushw %%gs\n\t"
        "movl %%esp, %%cs:gEspSaved\n\t"
        "movl $0x11110040, %%eax\n\t"
        "movw %%ax, %%ds\n\t"
        "movw %%ax, %%es\n\t"
        "movw %%ax, %%fs\n\t"
        "movw %%ax, %%gs\n\t"
        "movl $0x22222222, %%ebx\n\t"
        "movl $0x33333333, %%ecx\n\t"
        "movl $0x44444444, %%edx\n\t"
        "movl $0x55555555, %%esi\n\t"
        "movl $0x66666666, %%edi\n\t"
        "movl $0x77777777, %%ebp\n\t"
        "orl $0x12340000, %%esp\n\t"
        "movl %%esp, %%cs:gEspBefore\n\t"
        "std\n\t"
        "int $0x61\n\t"
        "pushfw\n\t"
        "popw %%cs:gSeen+40\n\t"
        "movl %%eax, %%cs:gSeen\n\t"
        "movl %%ebx, %%cs:gSeen+4\n\t"
        "movl %%ecx, %%cs:gSeen+8\n\t"
        "movl %%edx, %%cs:gSeen+12\n\t"
        "movl %%esi, %%cs:gSeen+16\n\t"
        "movl %%edi, %%cs:gSeen+20\n\t"
        "movl %%ebp, %%cs:gSeen+24\n\t"
        "movl %%esp, %%cs:gSeen+28\n\t"
        "movw %%ds, %%cs:gSeen+32\n\t"
        "movw %%es, %%cs:gSeen+34\n\t"
        "movw %%fs, %%cs:gSeen+36\n\t"
        "movw %%gs, %%cs:gSeen+38\n\t"
        "cld\n\t"
        "movl %%cs:gEspSaved, %%esp\n\t"
        "popw %%gs\n\t"
        "popw %%fs\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popl %%ebp"
        :
        :
        : "eax", "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
    const Seen& s = gSeen;
    return (s.eax != 0x11110040) + (s.ebx != 0x22222222) + (s.ecx != 0x33333333) +
           (s.edx != 0x44444444) + (s.esi != 0x55555555) + (s.edi != 0x66666666) +
           (s.ebp != 0x77777777) + (s.esp != gEspBefore) + (s.ds != 0x40) + (s.es != 0x40) +
           (s.fs != 0x40) + (s.gs != 0x40) + ((s.flags & 0x0400) == 0);
}

int ShowIsr() {
    IntVector before = DosGetVector(kSpareVector);
    IntVector entry = IsrEntry(0, CountingBody);
    DosSetVector(kSpareVector, entry);
    ConPrintf("vector set %d\n", DosGetVector(kSpareVector) == entry);
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    ConPrintf("entry segment is CS %d\n", static_cast<uint16_t>(entry >> 16) == cs);

    int changed = RaiseFromForeignState();
    ConPrintf("runs %u changed %d\n", gBodyRuns, changed);
    ConPrintf("body DS is CS %d SS is CS %d ESP high %04x DF %d\n", gBodyDs == cs, gBodySs == cs,
              static_cast<unsigned>(gBodyEsp >> 16), (gBodyFlags & 0x0400) != 0);

    // The other entry, with a body that clobbers all it can.
    gBodyRuns = 0;
    DosSetVector(kSpareVector, IsrEntry(1, ClobberingBody));
    changed = RaiseFromForeignState();
    ConPrintf("runs %u changed %d\n", gBodyRuns, changed);

    DosSetVector(kSpareVector, before);
    ConPrintf("vector restored %d\n", DosGetVector(kSpareVector) == before);
    return 0;
}

volatile uint16_t gTimerRuns;
void TimerBody() { gTimerRuns = static_cast<uint16_t>(gTimerRuns + 1); }

// The BIOS timer interrupt calls vector 1Ch once a tick: a real hardware
// interrupt, arriving wherever the main code is, inside DOS calls included.
int ShowTimerIsr() {
    IntVector before = DosGetVector(kUserTickVector);
    uint32_t start = ReadTicks();
    while (ReadTicks() == start) DosKeyPressed();
    uint32_t first = ReadTicks();
    DosSetVector(kUserTickVector, IsrEntry(1, TimerBody));
    uint32_t dosCalls = 0;
    while (ReadTicks() - first < 20) {
        DosKeyPressed();
        DosTime t;
        DosGetTime(&t);
        dosCalls++;
    }
    InterruptsOff();
    uint32_t last = ReadTicks();
    uint16_t runs = gTimerRuns;
    DosSetVector(kUserTickVector, before);
    InterruptsOn();
    uint32_t ticks = last - first;
    // The vector may have been set just before or just after a tick.
    int agree = runs + 1 >= ticks && runs <= ticks + 1;
    ConPrintf("timer runs match ticks %d dos calls %s\n", agree, dosCalls > 0 ? "made" : "none");
    return 0;
}

int ShowBreakTrap() {
    IntVector before23 = DosGetVector(0x23);
    IntVector before1B = DosGetVector(0x1B);
    ConPrintf("key before %d\n", DosKeyPressed() != 0);
    BreakTrapInstall();
    ConPrintf("vectors taken %d %d\n", DosGetVector(0x23) != before23,
              DosGetVector(0x1B) != before1B);
    ConPrintf("key after install %d\n", DosKeyPressed() != 0);
    asm volatile("int $0x23" : : : "memory");
    ConPrintf("key after 23h %d %d\n", DosKeyPressed() != 0, DosKeyPressed() != 0);
    BreakTrapRemove();
    ConPrintf("vectors back %d %d\n", DosGetVector(0x23) == before23,
              DosGetVector(0x1B) == before1B);
    ConPrintf("key after remove %d\n", DosKeyPressed() != 0);
    BreakTrapInstall();
    asm volatile("int $0x1b" : : : "memory");
    ConPrintf("key after 1Bh %d\n", DosKeyPressed() != 0);
    // Left installed: ProgramExit must give the vectors back.
    return 0;
}

int ShowVectorsAfterExit() {
    // Run after "break": the trap that run left installed must be gone.
    IntVector v = DosGetVector(0x1B);
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    ConPrintf("1Bh into this segment %d\n", static_cast<uint16_t>(v >> 16) == cs);
    return 0;
}

int ShowClock() {
    DosDate d = {31, 12, 1999, 0};
    ConPrintf("set date %d\n", DosSetDate(&d));
    DosDate got;
    DosGetDate(&got);
    ConPrintf("date %02d/%02d/%04d dow %d\n", got.month, got.day, got.year, got.dayOfWeek);
    DosDate bad = {1, 13, 2001, 0};
    ConPrintf("set bad date %d\n", DosSetDate(&bad));
    DosTime t = {10, 45, 0, 0};
    ConPrintf("set time %d\n", DosSetTime(&t));
    DosTime badTime = {24, 0, 0, 0};
    ConPrintf("set bad time %d\n", DosSetTime(&badTime));
    DosTime now;
    DosGetTime(&now);
    ConPrintf("time valid %d\n",
              now.hour < 24 && now.minute < 60 && now.second < 60 && now.hundredths < 100);
    BiosSetRtcTime(0x10, 0x45, 0x00, 0);
    BiosSetRtcDate(0x19, 0x95, 0x10, 0x10);
    static const uint8_t request[9] = {7, 0, 0xCA, 95, 10, 10, 10, 45, 0};
    uint8_t reply[2] = {0, 0};
    ConPrintf("netware %02x\n", NetWareShellRequest(0xE3, request, reply));
    return 0;
}

// The DOS clock and the real-time clock as the next program finds them.
int ShowNow() {
    DosDate d;
    DosGetDate(&d);
    DosTime t;
    DosGetTime(&t);
    ConPrintf("dos %02d/%02d/%04d %02d:%02d:%02d\n", d.month, d.day, d.year, t.hour, t.minute,
              t.second);
    RtcBytes rd;
    RtcBytes rt;
    int dateOk = BiosGetRtcDate(&rd);
    int timeOk = BiosGetRtcTime(&rt);
    ConPrintf("rtc %d %d %02x%02x-%02x-%02x %02x:%02x:%02x\n", dateOk, timeOk, rd.b[0], rd.b[1],
              rd.b[2], rd.b[3], rt.b[0], rt.b[1], rt.b[2]);
    return 0;
}

// Channel 0 of the timer as the next program finds it: its read-back
// status without OUT and NULL COUNT, and the highest count read over about
// three ticks (65536 reads as 0).
int ShowPit() {
    OutByte(PIT_CONTROL, PIT_SC_READBACK | PIT_RB_NO_COUNT | PIT_RB_COUNTER0);
    const uint8_t status = InByte(PIT_COUNTER0) & 0x3F;
    uint16_t top = 0;
    const uint32_t start = ReadTicks();
    while (ReadTicks() - start < 3) {
        OutByte(PIT_CONTROL, PIT_SC_COUNTER0 | PIT_RW_LATCH);
        uint16_t count = InByte(PIT_COUNTER0);
        count = static_cast<uint16_t>(count | InByte(PIT_COUNTER0) << 8);
        if (count > top) top = count;
    }
    ConPrintf("pit status %02x top %u\n", status, top);
    return 0;
}

// Sets the timer tick count (int 1Ah, 01h) and shows what DOS reads then.
int SetTicks(uint32_t ticks) {
    BiosSetTickCount(ticks);
    DosTime t;
    DosGetTime(&t);
    ConPrintf("dos time %02d:%02d:%02d\n", t.hour, t.minute, t.second);
    return 0;
}

int ShowBios() {
    ConPrintf("com1 %04x com2 %04x\n", BiosDataWord(BDA_RS232_BASE),
              BiosDataWord(BDA_RS232_BASE + 2));
    uint32_t a = ReadTicks();
    uint32_t b = a;
    while (b == a) b = ReadTicks();
    ConPrintf("ticks advance %d below a day %d\n", b - a == 1, b < kTicksPerDay);
    return 0;
}

// Points handle 2 at a file, so that what goes to standard error can be
// looked at, then ends through the abnormal path.
int Abort(const char* name) {
    int file = FileCreate(name);
    uint16_t ax = 0x4600;
    asm volatile("int $0x21" : "+a"(ax) : "b"(file), "c"(2) : "cc", "memory");
    ConPrintf("before abort\n");
    AbnormalTermination();
}

uint8_t gBssBlock[2048];

// Leaves the program's memory dirty for the next program loaded there.
int Dirty() {
    FillBytes(gBssBlock, 0xA5, sizeof gBssBlock);
    while (void* b = MemAlloc(512)) FillBytes(b, 0xA5, 512);
    return 0;
}

int ShowBss() {
    int dirty = 0;
    for (uint8_t b : gBssBlock) dirty += b != 0;
    ConPrintf("bss dirty %d\n", dirty);
    return 0;
}

int32_t Number(const char* text) {
    int32_t n = 0;
    while (*text >= '0' && *text <= '9') n = n * 10 + (*text++ - '0');
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const char* what = argc > 1 ? argv[1] : "";
    if (TextEqual(what, "args")) return ShowArgs(argc, argv);
    if (TextEqual(what, "format")) return ShowFormats();
    if (TextEqual(what, "heap"))
        return ShowHeap(static_cast<uint16_t>(Number(argc > 2 ? argv[2] : "1024")));
    if (TextEqual(what, "files")) return ShowFiles(argc > 2 ? argv[2] : "PROBE.TMP");
    if (TextEqual(what, "memmove")) return ShowMemmove();
    if (TextEqual(what, "isr")) return ShowIsr();
    if (TextEqual(what, "timer")) return ShowTimerIsr();
    if (TextEqual(what, "break")) return ShowBreakTrap();
    if (TextEqual(what, "afterbreak")) return ShowVectorsAfterExit();
    if (TextEqual(what, "clock")) return ShowClock();
    if (TextEqual(what, "bios")) return ShowBios();
    if (TextEqual(what, "now")) return ShowNow();
    if (TextEqual(what, "pit")) return ShowPit();
    if (TextEqual(what, "setticks"))
        return SetTicks(static_cast<uint32_t>(Number(argc > 2 ? argv[2] : "0")));
    if (TextEqual(what, "abort")) return Abort(argc > 2 ? argv[2] : "STDERR.TXT");
    if (TextEqual(what, "dirty")) return Dirty();
    if (TextEqual(what, "bss")) return ShowBss();
    if (TextEqual(what, "exit")) ProgramExit(Number(argc > 2 ? argv[2] : "0"));
    // lowmem PARAGRAPHS ERRFILE PROGRAM [ARGUMENT...]
    if (TextEqual(what, "lowmem") && argc > 4) {
        return RunInLowMemory(static_cast<uint16_t>(Number(argv[2])), argv[3], argv[4], argc - 5,
                              argv + 5);
    }
    // trace PROGRAM [ARGUMENT...]
    if (TextEqual(what, "trace") && argc > 2) return TraceRun(argv[2], argc - 3, argv + 3);
    ConPrintf("probe: unknown check [%s]\n", what);
    return 2;
}
