// Text in a caller's buffer.
#include "drift/drifttext.h"

namespace {

void Put(DriftText* t, char c) {
    // The last byte stays kept for the NUL: with size 4 the length stops at 3. Size 0 returns here
    // too, before anything is written.
    if (t->length + 1 >= t->size) return;
    t->out[t->length++] = c;
    t->out[t->length] = '\0';
}

}  // namespace

void DriftTextStart(DriftText* t, char* out, uint16_t size) {
    t->out = out;
    t->size = size;
    t->length = 0;
    if (size > 0) out[0] = '\0';
}

void DriftTextPut(DriftText* t, const char* text) {
    for (; *text != '\0'; text++) Put(t, *text);
}

void DriftTextNumber(DriftText* t, uint32_t value, uint8_t digits) {
    char reversed[10];
    uint8_t n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    // 7 with digits 3 gives two zeros, then 7; a longer value is not cut.
    for (; digits > n; digits--) Put(t, '0');
    while (n > 0) Put(t, reversed[--n]);
}
