// The decoder of platform/pc/unpack.S, instruction for instruction in its
// registers' widths: AL the bit group (with a marker bit that shows when
// it is spent), CX the count, BX the offset, SI and DI the pointers.
#include "tools/compack/compack.h"

namespace compack {

namespace {

struct Cpu {
    std::vector<uint8_t>& mem;
    size_t in, inEnd, out, outStart, outLimit;
    uint8_t al = 0x80;
    uint16_t bx = 0;
    bool fault = false;
    UnpackResult r;

    uint8_t ReadStream() {
        if (in >= inEnd) {
            fault = true;
            return 0;
        }
        r.inputUsed++;
        return mem[in++];
    }
    void Write(uint8_t b) {
        if (out >= outLimit) {
            fault = true;
            return;
        }
        const size_t k = out - outStart;
        const size_t read = r.inputUsed;
        if (k + 1 > read && k + 1 - read > r.inputBaseNeeded) r.inputBaseNeeded = k + 1 - read;
        if (out >= in && out < inEnd) r.overwroteInput = true;
        mem[out++] = b;
        r.outputSize++;
    }
    // getbit: add al,al / jnz / lodsb / adc al,al / ret
    bool Bit() {
        const bool carry = al & 0x80;
        al = static_cast<uint8_t>(al << 1);
        r.steps += 2;
        if (al != 0) {
            r.steps += 1;
            return carry;
        }
        const uint8_t b = ReadStream();
        al = static_cast<uint8_t>((b << 1) | (carry ? 1 : 0));
        r.steps += 3;
        return b & 0x80;
    }
    // gamma: mov cx,1 / (call getbit / jc / call getbit / adc cx,cx / jmp)* / ret
    uint16_t Gamma() {
        uint16_t cx = 1;
        r.steps += 1;
        for (;;) {
            r.steps += 2;
            if (Bit()) break;
            r.steps += 3;
            const bool b = Bit();
            cx = static_cast<uint16_t>((cx << 1) | (b ? 1 : 0));
            if (fault) return 0;
        }
        r.steps += 1;
        return cx;
    }
    // rep movsb from the stream.
    void Literals(uint16_t cx) {
        r.steps += cx == 0 ? 1 : cx;
        while (cx-- != 0 && !fault) Write(ReadStream());
    }
    // push si / mov si,di / sub si,bx / rep movsb / pop si, byte by byte as
    // movsb goes, so that a match overlaps its own output. An offset past
    // the start reads what lies below in the segment, as the stub would:
    // here a fault.
    void Copy(uint16_t cx) {
        r.steps += 4 + (cx == 0 ? 1 : cx);
        while (cx-- != 0 && !fault) {
            if (out - outStart < bx) {
                fault = true;
                return;
            }
            Write(mem[out - bx]);
        }
    }
};

}  // namespace

UnpackResult Unpack(std::vector<uint8_t>* memory, size_t input, size_t inputSize, size_t output,
                    size_t outputLimit) {
    std::vector<uint8_t>& m = *memory;
    if (input > m.size() || inputSize > m.size() - input || output > outputLimit ||
        outputLimit > m.size()) {
        return UnpackResult{};
    }
    Cpu c{m, input, input + inputSize, output, output, outputLimit, 0x80, 0, false, UnpackResult{}};
    for (;;) {
        // literals: call gamma / rep movsb / call getbit / jc newOffset
        c.r.steps += 1;
        c.Literals(c.Gamma());
        c.r.steps += 2;
        bool newOffset = c.Bit();
        if (c.fault) break;
        if (!newOffset) {
            // call gamma, fall into copy
            c.r.steps += 1;
            uint16_t len = c.Gamma();
            c.Copy(len);
            // call getbit / jnc literals
            c.r.steps += 2;
            newOffset = c.Bit();
            if (c.fault) break;
        }
        bool literals = false;
        while (newOffset && !literals) {
            // call gamma / dec cx / mov bh,cl / mov bl,[si] / inc si / inc bx / jz done
            c.r.steps += 1;
            uint16_t cx = c.Gamma();
            cx = static_cast<uint16_t>(cx - 1);
            const uint8_t low = c.ReadStream();
            c.bx = static_cast<uint16_t>(((cx & 0xFF) << 8) | low);
            c.bx = static_cast<uint16_t>(c.bx + 1);
            c.r.steps += 6;
            if (c.fault) break;
            if (c.bx == 0) {
                c.r.ok = true;
                return c.r;
            }
            // call gamma / inc cx / jmp copy
            c.r.steps += 1;
            uint16_t len = c.Gamma();
            len = static_cast<uint16_t>(len + 1);
            c.r.steps += 2;
            c.Copy(len);
            c.r.steps += 2;
            newOffset = c.Bit();
            if (c.fault) break;
            literals = !newOffset;
        }
        if (c.fault) break;
    }
    c.r.ok = false;
    return c.r;
}

bool UnpackCopy(const std::vector<uint8_t>& stream, size_t maxOutput, std::vector<uint8_t>* out) {
    std::vector<uint8_t> memory(maxOutput + stream.size());
    std::copy(stream.begin(), stream.end(), memory.begin() + maxOutput);
    UnpackResult r = Unpack(&memory, maxOutput, stream.size(), 0, maxOutput);
    if (!r.ok) return false;
    out->assign(memory.begin(), memory.begin() + r.outputSize);
    return true;
}

}  // namespace compack
