// The printf subset of crt.h, shared by both PCs so that their consoles
// show the same bytes.
#include "platform/crt.h"

namespace {

// Console output, batched.
struct Sink {
    char chunk[64];
    uint16_t chunkUsed;
};

// Inlined into its two callers: the copies are smaller than the calls.
HL_INLINED void Flush(Sink* s) {
    if (s->chunkUsed > 0) {
        ConWrite(s->chunk, s->chunkUsed);
    }
    s->chunkUsed = 0;
}

void Put(Sink* s, char c) {
    if (s->chunkUsed == sizeof s->chunk) {
        Flush(s);
    }
    s->chunk[s->chunkUsed++] = c;
}

// The width is a minimum, so longer text is never cut. Padding on the right is blank whatever pad
// is, since zeros there would change a number.
void PutPadded(Sink* s, const char* text, uint16_t n, int width, bool left, char pad) {
    int fill = width > n ? width - n : 0;
    if (!left) {
        for (int i = 0; i < fill; i++) Put(s, pad);
    }
    for (uint16_t i = 0; i < n; i++) Put(s, text[i]);
    if (left) {
        for (int i = 0; i < fill; i++) Put(s, ' ');
    }
}

void PutNumber(Sink* s, uint32_t magnitude, bool negative, unsigned base, bool upper, int width,
               bool left, bool zero) {
    if (negative && zero && !left) {
        // The sign goes before zero padding: -05, not 0-5.
        Put(s, '-');
        if (width > 0) width--;
        negative = false;
    }
    // The digits from the end backwards, then the sign: at most ten
    // digits (32 bits in decimal) and a '-'. One buffer, as this runs on
    // the deepest stack.
    char text[12];
    uint16_t at = sizeof text;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        text[--at] = set[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    if (negative) text[--at] = '-';
    PutPadded(s, text + at, static_cast<uint16_t>(sizeof text - at), width, left,
              zero && !left ? '0' : ' ');
}

// Handles flags, width, an optional l and the conversion, in that order. Precision is not read:
// "%.2s" prints ".2s" and takes no argument, so later conversions would get the wrong ones.
void Format(Sink* s, const char* f, va_list args) {
    while (*f != '\0') {
        if (*f != '%') {
            Put(s, *f++);
            continue;
        }
        f++;
        bool left = false;
        bool zero = false;
        for (;; f++) {
            if (*f == '-')
                left = true;
            else if (*f == '0')
                zero = true;
            else
                break;
        }
        int width = 0;
        while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        bool isLong = false;
        if (*f == 'l') {
            isLong = true;
            f++;
        }
        char conv = *f;
        // A format ending inside a conversion stops here, before f could step past the NUL.
        if (conv == '\0') break;
        f++;
        switch (conv) {
        case 'c': {
            char c = static_cast<char>(va_arg(args, int));
            PutPadded(s, &c, 1, width, left, ' ');
            break;
        }
        case 's': {
            const char* text = va_arg(args, const char*);
            if (text == nullptr) text = "(null)";
            PutPadded(s, text, TextLength(text), width, left, ' ');
            break;
        }
        case 'd':
        case 'i': {
            // int and long can differ in size, so the l must agree with the argument passed.
            int32_t v = isLong ? va_arg(args, long) : va_arg(args, int);
            // Negated as unsigned because -2147483648 has no positive int32_t; this gives
            // 2147483648.
            uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
            PutNumber(s, m, v < 0, 10, false, width, left, zero);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            uint32_t v = isLong ? va_arg(args, unsigned long) : va_arg(args, unsigned);
            PutNumber(s, v, false, conv == 'u' ? 10 : 16, conv == 'X', width, left, zero);
            break;
        }
        default:
            Put(s, conv);  // "%%" and anything unknown print the character
            break;
        }
    }
}

}  // namespace

// Out of line, though ConPrintf is its only caller on the real PC: the two
// are smaller apart.
HL_OUT_OF_LINE void ConVPrintf(const char* format, va_list args) {
    Sink s;
    s.chunkUsed = 0;
    Format(&s, format, args);
    Flush(&s);
}

void ConPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ConVPrintf(format, args);
    va_end(args);
}
