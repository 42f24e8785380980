// The runtime of crt.h on DOS: console and files through int 21h handles,
// a first-fit heap inside the program's segment, program exit, and the
// memory routines that the compiler may call on its own.
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/pc/layout.h"
#include "platform/pc/runtime.h"

namespace {

const uint16_t kStdOut = 1;
const uint16_t kStdErr = 2;

// DOS C libraries write text streams with "\n" as CR LF.
void WriteText(uint16_t handle, const char* bytes, uint16_t n) {
    char out[128];
    uint16_t used = 0;
    for (uint16_t i = 0; i < n; i++) {
        if (used >= sizeof out - 1) {
            DosWriteHandle(handle, out, used);
            used = 0;
        }
        if (bytes[i] == '\n') out[used++] = '\r';
        out[used++] = bytes[i];
    }
    if (used > 0) DosWriteHandle(handle, out, used);
}

// Each block starts with its head; sizes include the head and are multiples
// of 4. Blocks tile the heap from start to end; neighbouring free blocks are
// merged when an allocation walks over them.
struct BlockHead {
    uint16_t size;
    uint16_t used;
};
static_assert(sizeof(BlockHead) + 3 == HL_PC_BLOCK_OVERHEAD, "a block's head and rounding");

uint8_t* gHeapStart;
uint8_t* gHeapEnd;

BlockHead* Head(uint8_t* p) { return reinterpret_cast<BlockHead*>(p); }

}  // namespace

void DosWriteHandle(uint16_t handle, const char* bytes, uint16_t n) {
    uint16_t ax = 0x4000;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle), "c"(n), "d"(bytes) : "cc", "memory");
}

void ConWrite(const char* bytes, uint16_t n) { WriteText(kStdOut, bytes, n); }

int FileOpenRead(const char* name) {
    uint16_t ax = 0x3D00;  // read only
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(name) : "memory");
    return failed ? -1 : ax;
}

int FileCreate(const char* name) {
    uint16_t ax = 0x3C00;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "c"(0), "d"(name) : "memory");
    return failed ? -1 : ax;
}

namespace {

// Functions 3Fh (read) and 40h (write): the count moved, or -1.
__attribute__((always_inline)) inline int HandleTransfer(uint16_t ax, int handle,
                                                         const void* buffer, uint16_t n) {
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(failed)
                 : "b"(handle), "c"(n), "d"(buffer)
                 : "memory");
    return failed ? -1 : ax;
}

}  // namespace

int FileRead(int handle, void* buffer, uint16_t n) {
    return HandleTransfer(0x3F00, handle, buffer, n);
}

int FileWrite(int handle, const void* buffer, uint16_t n) {
    // To DOS a write of no bytes means: cut the file off here.
    if (n == 0) return 0;
    return HandleTransfer(0x4000, handle, buffer, n);
}

void FileClose(int handle) {
    uint16_t ax = 0x3E00;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "cc", "memory");
}

int FileIsDevice(int handle) { return DosDeviceInfo(static_cast<uint16_t>(handle)) & 0x80; }

HL_STARTUP void HeapInit(uint8_t* start, uint8_t* end) {
    uintptr_t s = (reinterpret_cast<uintptr_t>(start) + 3) & ~uintptr_t{3};
    uintptr_t e = reinterpret_cast<uintptr_t>(end) & ~uintptr_t{3};
    gHeapStart = reinterpret_cast<uint8_t*>(s);
    gHeapEnd = gHeapStart;
    if (e < s + 2 * sizeof(BlockHead)) return;  // no room at all: every MemAlloc fails
    if (e - s > 0xFFFC) e = s + 0xFFFC;
    gHeapEnd = reinterpret_cast<uint8_t*>(e);
    Head(gHeapStart)->size = static_cast<uint16_t>(e - s);
    Head(gHeapStart)->used = 0;
}

void* MemAlloc(uint16_t n) {
    const uint32_t need = (uint32_t{n} + sizeof(BlockHead) + 3) & ~uint32_t{3};
    for (uint8_t* p = gHeapStart; p < gHeapEnd; p += Head(p)->size) {
        BlockHead* h = Head(p);
        if (h->used) continue;
        while (p + h->size < gHeapEnd && !Head(p + h->size)->used) {
            h->size = static_cast<uint16_t>(h->size + Head(p + h->size)->size);
        }
        if (h->size < need) continue;
        if (h->size - need >= 2 * sizeof(BlockHead)) {
            BlockHead* rest = Head(p + need);
            rest->size = static_cast<uint16_t>(h->size - need);
            rest->used = 0;
            h->size = static_cast<uint16_t>(need);
        }
        h->used = 1;
        FillBytes(h + 1, 0, static_cast<uint16_t>(h->size - sizeof(BlockHead)));
        return h + 1;
    }
    return nullptr;
}

void MemFree(void* block) {
    if (block == nullptr) return;
    BlockHead* h = static_cast<BlockHead*>(block) - 1;
    h->used = 0;
}

void ProgramExit(int status) {
    // DOS puts vector 23h back at exit, but 1Bh would go on pointing into
    // the memory this program leaves.
    BreakTrapRemove();
    asm volatile("int $0x21" : : "a"(0x4C00 | (status & 0xFF)) : "memory");
    __builtin_unreachable();
}

void AbnormalTermination() {
    static const char text[] = "\nAbnormal program termination\n";
    WriteText(kStdErr, text, sizeof text - 1);
    ProgramExit(3);
}

// clang emits calls to these for block copies and fills of its own; they
// are written in assembly so that it cannot turn them into calls to
// themselves. ES = DS in the tiny model.
extern "C" {

void* memcpy(void* to, const void* from, unsigned n) {
    void* d = to;
    asm volatile("rep movsb" : "+D"(d), "+S"(from), "+c"(n) : : "memory");
    return to;
}

void* memset(void* to, int value, unsigned n) {
    void* d = to;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
    return to;
}

void* memmove(void* to, const void* from, unsigned n) {
    if (to <= from || static_cast<const uint8_t*>(from) + n <= static_cast<uint8_t*>(to)) {
        return memcpy(to, from, n);
    }
    // Overlapping with the destination above: copy from the top down.
    void* d = static_cast<uint8_t*>(to) + n - 1;
    const void* s = static_cast<const uint8_t*>(from) + n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return to;
}

__attribute__((no_builtin)) int memcmp(const void* a, const void* b, unsigned n) {
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    for (unsigned i = 0; i < n; i++) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

}  // extern "C"
