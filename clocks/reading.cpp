// A clock as set or as read back.
#include "clocks/reading.h"

#include "platform/crt.h"

uint32_t DateWord(const void* bytes) {
    uint32_t w;
    __builtin_memcpy(&w, bytes, 4);
    return w;
}

// Out of line: a call is smaller than its inlined copies.
HL_OUT_OF_LINE uint8_t ToBcd(int16_t v) { return static_cast<uint8_t>(v + v / 10 * 6); }

HL_OUT_OF_LINE uint8_t FromBcd(uint8_t b) {
    return static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0F));
}
