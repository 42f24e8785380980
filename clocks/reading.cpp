// A clock as set or as read back.
#include "clocks/reading.h"

#include "platform/crt.h"

// Out of line here and below: each is used in several places.
HL_OUT_OF_LINE int32_t SecondOfDay(uint8_t hour, uint8_t minute, uint8_t second) {
    return (int32_t{hour} * 60 + minute) * 60 + second;
}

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
