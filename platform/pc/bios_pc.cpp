// BIOS data area and real-time clock, and the NetWare shell request.
#include "platform/bios.h"
#include "platform/crt.h"
#include "platform/netware.h"

uint16_t BiosDataWord(uint16_t offset) {
    uint16_t value;
    // Through FS, which compiled code never uses: DS and ES must stay on the
    // program's segment.
    asm volatile(
        "pushw %%fs\n\t"
        "movw %2, %0\n\t"
        "movw %0, %%fs\n\t"
        "movw %%fs:(%%bx), %0\n\t"
        "popw %%fs"
        : "=&r"(value)
        : "b"(offset), "i"(BDA_SEGMENT)
        : "memory");
    return value;
}

int BiosKeyWaiting() {
    uint16_t ax = 0x0100;
    bool none;
    asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none) : : "cc", "memory");
    return !none;
}

void BiosSetRtcTime(uint8_t ch, uint8_t cl, uint8_t dh, uint8_t dl) {
    uint16_t ax = 0x0300;
    uint16_t cx = static_cast<uint16_t>(ch << 8 | cl);
    uint16_t dx = static_cast<uint16_t>(dh << 8 | dl);
    asm volatile("int $0x1a" : "+a"(ax), "+c"(cx), "+d"(dx) : : "cc", "memory");
}

void BiosSetRtcDate(uint8_t ch, uint8_t cl, uint8_t dh, uint8_t dl) {
    uint16_t ax = 0x0500;
    uint16_t cx = static_cast<uint16_t>(ch << 8 | cl);
    uint16_t dx = static_cast<uint16_t>(dh << 8 | dl);
    asm volatile("int $0x1a" : "+a"(ax), "+c"(cx), "+d"(dx) : : "cc", "memory");
}

namespace {

// Carry cleared first: some BIOSes leave it as found on success.
int GetRtc(uint16_t function, RtcBytes* out) {
    uint16_t ax = function;
    uint16_t cx = 0;
    uint16_t dx = 0;
    bool carry;
    asm volatile("clc\n\tint $0x1a" : "+a"(ax), "+c"(cx), "+d"(dx), "=@ccc"(carry) : : "memory");
    out->b[0] = static_cast<uint8_t>(cx >> 8);
    out->b[1] = static_cast<uint8_t>(cx);
    out->b[2] = static_cast<uint8_t>(dx >> 8);
    out->b[3] = static_cast<uint8_t>(dx);
    return carry ? -1 : 0;
}

}  // namespace

int BiosGetRtcTime(RtcBytes* time) { return GetRtc(0x0200, time); }
int BiosGetRtcDate(RtcBytes* date) { return GetRtc(0x0400, date); }

void BiosSetTickCount(uint32_t ticks) {
    uint16_t ax = 0x0100;
    uint16_t cx = static_cast<uint16_t>(ticks >> 16);
    uint16_t dx = static_cast<uint16_t>(ticks);
    asm volatile("int $0x1a" : "+a"(ax), "+c"(cx), "+d"(dx) : : "cc", "memory");
}

uint8_t NetWareShellRequest(uint8_t function, const void* request, void* reply) {
    // DS:SI and ES:DI: both segments are the program's own already. The
    // shell is foreign code: assume it keeps only the segment registers and
    // BP, as DOS calls do.
    uint32_t ax = uint32_t{function} << 8;
    const void* si = request;
    void* di = reply;
    asm volatile("int $0x21"
                 : "+a"(ax), "+S"(si), "+D"(di)
                 :
                 : "ebx", "ecx", "edx", "cc", "memory");
    return static_cast<uint8_t>(ax);
}

uint8_t NetWareConnectionNumber() {
    uint32_t ax = 0xDC00;
    asm volatile("int $0x21" : "+a"(ax) : : "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
    return static_cast<uint8_t>(ax);
}
