// String and memory helpers of crt.h, shared by both PCs.
#include "platform/crt.h"

uint16_t TextLength(const char* text) {
    uint16_t n = 0;
    while (text[n] != '\0') n++;
    return n;
}

// Inlined into its callers: the copies are smaller than the calls.
HL_INLINED int TextEqual(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        a++;
        b++;
    }
    return *a == *b ? 1 : 0;
}

void CopyBytes(void* to, const void* from, uint16_t n) {
    uint8_t* d = static_cast<uint8_t*>(to);
    const uint8_t* s = static_cast<const uint8_t*>(from);
    for (uint16_t i = 0; i < n; i++) d[i] = s[i];
}

// Out of line: a call is smaller on the real PC than its copies in each
// caller.
HL_OUT_OF_LINE void FillBytes(void* to, uint8_t value, uint16_t n) {
    uint8_t* d = static_cast<uint8_t*>(to);
    for (uint16_t i = 0; i < n; i++) d[i] = value;
}
