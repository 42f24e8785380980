// The decoder of platform/pc/unpack.S, instruction for instruction in its
// registers' widths: AL the bit group (with a marker bit that shows when
// it is spent), CX the count, BX the offset, SI and DI the pointers.
//
// Kept in step with the stub by hand. Each step below names the
// instructions it stands for and counts them as the stub executes them;
// kModelledDecoder is the decoder's machine code this model was written
// against, and tests/compack fails when HORALINK.COM's decoder is not those
// bytes, or when the real image, placed as the stub places it with the
// constants it is built with, does not come back whole. A change to the
// decoder in unpack.S is a change here: the step it alters, then the bytes
// (llvm-objdump -d --triple=i386-unknown-none-code16 build/pc/unpack.o).
#include "tools/compack/compack.h"

namespace compack {

const uint8_t kModelledDecoder[kDecoderSize] = {
    0xb0, 0x80,              // decode:    mov al,80h
    0xe8, 0x29, 0x00,        // literals:  call gamma
    0xf3, 0xa4,              //            rep movsb
    0xe8, 0x33, 0x00,        //            call getbit
    0x72, 0x10,              //            jc newOffset
    0xe8, 0x1f, 0x00,        //            call gamma
    0x56,                    // copy:      push si
    0x89, 0xfe,              //            mov si,di
    0x29, 0xde,              //            sub si,bx
    0xf3, 0xa4,              //            rep movsb
    0x5e,                    //            pop si
    0xe8, 0x23, 0x00,        //            call getbit
    0x73, 0xe6,              //            jnc literals
    0xe8, 0x0f, 0x00,        // newOffset: call gamma
    0x49,                    //            dec cx
    0x88, 0xcf,              //            mov bh,cl
    0x8a, 0x1c,              //            mov bl,[si]
    0x46,                    //            inc si
    0x43,                    //            inc bx
    0x74, 0x1d,              //            jz done
    0xe8, 0x03, 0x00,        //            call gamma
    0x41,                    //            inc cx
    0xeb, 0xe1,              //            jmp copy
    0xb9, 0x01, 0x00,        // gamma:     mov cx,1
    0xe8, 0x09, 0x00,        // gammaNext: call getbit
    0x72, 0x0e,              //            jc bitDone
    0xe8, 0x04, 0x00,        //            call getbit
    0x11, 0xc9,              //            adc cx,cx
    0xeb, 0xf4,              //            jmp gammaNext
    0x00, 0xc0,              // getbit:    add al,al
    0x75, 0x03,              //            jnz bitDone
    0xac,                    //            lodsb
    0x10, 0xc0,              //            adc al,al
    0xc3,                    // bitDone:   ret
    0x8d, 0x4d, 0xfb,        // done:      lea cx,[di-5]
    0xbe, 0x00, 0x01,        //            mov si,100h
    0x39, 0xce,              // unfilter:  cmp si,cx
    0x73, 0x29,              //            jae restored
    0xad,                    //            lodsw
    0x4e,                    //            dec si
    0x3d, 0x66, 0xe8,        //            cmp ax,E866h
    0x74, 0x15,              //            je unfilterCall
    0x3c, 0x0f,              //            cmp al,0Fh
    0x75, 0xf1,              //            jne unfilter
    0x80, 0xe4, 0xf0,        //            and ah,F0h
    0x80, 0xfc, 0x80,        //            cmp ah,80h
    0x75, 0xe9,              //            jne unfilter
    0x8d, 0x44, 0x03,        //            lea ax,[si+3]
    0x29, 0x44, 0x01,        //            sub [si+1],ax
    0x96,                    //            xchg ax,si
    0xeb, 0xe0,              //            jmp unfilter
    0x8d, 0x44, 0x05,        // unfilterCall: lea ax,[si+5]
    0x29, 0x44, 0x01,        //            sub [si+1],ax
    0x83, 0x5c, 0x03, 0x00,  //            sbb word [si+3],0
    0x96,                    //            xchg ax,si
    0xeb, 0xd3,              //            jmp unfilter
    0x61,                    // restored:  popa
    0x9d,                    //            popf
    0x68, 0x00, 0x01,        //            push 100h
    0xc3,                    //            ret
};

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
    // done: lea cx,[di-5] / mov si,100h, then per byte
    // unfilter: cmp si,cx / jae restored / lodsw / dec si / cmp ax,E866h /
    // je, at a call lea / sub / sbb / xchg / jmp; otherwise cmp al,0Fh /
    // jne, and / cmp / jne, at a jcc lea / sub / xchg / jmp: FilterCalls.
    void Unfilter() {
        const size_t size = out - outStart;
        r.steps += 2;
        for (size_t i = 0; i + 6 <= size; i++) {
            const uint8_t b0 = mem[outStart + i], b1 = mem[outStart + i + 1];
            r.steps += 6;
            if (b0 == 0x66 && b1 == 0xE8) {
                r.steps += 5;
                i += 5;
            } else if (b0 != 0x0F) {
                r.steps += 2;
            } else if ((b1 & 0xF0) != 0x80) {
                r.steps += 5;
            } else {
                r.steps += 9;
                i += 3;
            }
        }
        r.steps += 2;
        FilterCalls(&mem[outStart], size, false);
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
                c.Unfilter();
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
