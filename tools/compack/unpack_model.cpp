// The decoder of platform/pc/unpack.S, instruction for instruction in its
// registers' widths: AL the stream bits still to shift (with a marker bit
// that shows when they are spent), AH the literal's tree, CX the number,
// BX the probability's place, DX the value, SI and DI the pointers, and
// the model's words at BP, in memory of their own here.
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
    0x8d, 0xbe, 0x36, 0xff,  // decode:       leaw -202(%bp), %di
    0xb9, 0x65, 0x02,        //               movw $613, %cx
    0xb8, 0x00, 0x80,        //               movw $32768, %ax
    0xf3, 0xab,              //               rep stosw %ax, %es:(%di)
    0x41,                    //               incw %cx
    0x89, 0x4e, 0x00,        //               movw %cx, (%bp)
    0xb8, 0x80, 0x00,        //               movw $128, %ax
    0x99,                    //               cltd
    0xbf, 0x00, 0x01,        //               movw $256, %di
    0xeb, 0x07,              //               jmp 0x396d <firstLiteral>
    0x80, 0x7d, 0xff, 0x66,  // literal:      cmpb $102, -1(%di)
    0x0f, 0x94, 0xc4,        //               sete %ah
    0xb9, 0x01, 0x00,        // firstLiteral: movw $1, %cx
    0x89, 0xcb,              // literalBit:   movw %cx, %bx
    0x01, 0xdb,              //               addw %bx, %bx
    0x08, 0xe3,              //               orb %ah, %bl
    0x01, 0xdb,              //               addw %bx, %bx
    0x01, 0xeb,              //               addw %bp, %bx
    0xe8, 0x5c, 0x00,        //               callw 0x39d9 <getbit>
    0x11, 0xc9,              //               adcw %cx, %cx
    0x84, 0xed,              //               testb %ch, %ch
    0x74, 0xed,              //               je 0x3970 <literalBit>
    0x88, 0x0d,              //               movb %cl, (%di)
    0x47,                    //               incw %di
    0x8d, 0x5e, 0xfe,        // afterLiteral: leaw -2(%bp), %bx
    0xe8, 0x4d, 0x00,        //               callw 0x39d9 <getbit>
    0x73, 0xd8,              //               jae 0x3966 <literal>
    0x8d, 0x5e, 0xfa,        //               leaw -6(%bp), %bx
    0xe8, 0x45, 0x00,        //               callw 0x39d9 <getbit>
    0x73, 0x11,              //               jae 0x39a7 <newOffset>
    0x8d, 0x9e, 0x36, 0xff,  //               leaw -202(%bp), %bx
    0xe8, 0x28, 0x00,        //               callw 0x39c5 <number>
    0xeb, 0x1b,              //               jmp 0x39ba <copy>
    0x8d, 0x5e, 0xfc,        // afterMatch:   leaw -4(%bp), %bx
    0xe8, 0x34, 0x00,        //               callw 0x39d9 <getbit>
    0x73, 0xbf,              //               jae 0x3966 <literal>
    0x8d, 0x5e, 0xb6,        // newOffset:    leaw -74(%bp), %bx
    0xe8, 0x18, 0x00,        //               callw 0x39c5 <number>
    0xe3, 0x68,              //               jcxz 0x3a17 <done>
    0x89, 0x4e, 0x02,        //               movw %cx, 2(%bp)
    0x8d, 0x9e, 0x76, 0xff,  //               leaw -138(%bp), %bx
    0xe8, 0x0c, 0x00,        //               callw 0x39c5 <number>
    0x41,                    //               incw %cx
    0x56,                    // copy:         pushw %si
    0x89, 0xfe,              //               movw %di, %si
    0x2b, 0x76, 0x02,        //               subw 2(%bp), %si
    0xf3, 0xa4,              //               rep movsb (%si), %es:(%di)
    0x5e,                    //               popw %si
    0xeb, 0xda,              //               jmp 0x399f <afterMatch>
    0xb9, 0x01, 0x00,        // number:       movw $1, %cx
    0xe8, 0x0e, 0x00,        // numberStep:   callw 0x39d9 <getbit>
    0x73, 0x0b,              //               jae 0x39d8 <numberEnd>
    0x43,                    //               incw %bx
    0x43,                    //               incw %bx
    0xe8, 0x07, 0x00,        //               callw 0x39d9 <getbit>
    0x11, 0xc9,              //               adcw %cx, %cx
    0x43,                    //               incw %bx
    0x43,                    //               incw %bx
    0xeb, 0xf0,              //               jmp 0x39c8 <numberStep>
    0xc3,                    // numberEnd:    retw
    0xf6, 0x46, 0x01, 0x80,  // getbit:       testb $-128, 1(%bp)
    0x75, 0x0e,              //               jne 0x39ed <split>
    0xd1, 0x66, 0x00,        //               shlw (%bp)
    0x00, 0xc0,              //               addb %al, %al
    0x75, 0x03,              //               jne 0x39e9 <getbit+0x10>
    0xac,                    //               lodsb (%si), %al
    0x10, 0xc0,              //               adcb %al, %al
    0x11, 0xd2,              //               adcw %dx, %dx
    0xeb, 0xec,              //               jmp 0x39d9 <getbit>
    0x50,                    // split:        pushw %ax
    0x52,                    //               pushw %dx
    0x8b, 0x07,              //               movw (%bx), %ax
    0xf7, 0x66, 0x00,        //               mulw (%bp)
    0x58,                    //               popw %ax
    0x29, 0xd0,              //               subw %dx, %ax
    0x72, 0x0d,              //               jb 0x3a06 <one>
    0x29, 0x56, 0x00,        //               subw %dx, (%bp)
    0x92,                    //               xchgw %dx, %ax
    0x8b, 0x07,              //               movw (%bx), %ax
    0xc1, 0xe8, 0x05,        //               shrw $5, %ax
    0x29, 0x07,              //               subw %ax, (%bx)
    0x58,                    //               popw %ax
    0xc3,                    //               retw
    0x89, 0x56, 0x00,        // one:          movw %dx, (%bp)
    0x01, 0xc2,              //               addw %ax, %dx
    0x8b, 0x07,              //               movw (%bx), %ax
    0xf7, 0xd8,              //               negw %ax
    0xc1, 0xe8, 0x05,        //               shrw $5, %ax
    0x01, 0x07,              //               addw %ax, (%bx)
    0xf9,                    //               stc
    0x58,                    //               popw %ax
    0xc3,                    //               retw
    0x8d, 0x4d, 0xfb,        // done:         leaw -5(%di), %cx
    0xbe, 0x00, 0x01,        //               movw $256, %si
    0x39, 0xce,              // unfilter:     cmpw %cx, %si
    0x73, 0x29,              //               jae 0x3a4a <restored>
    0xad,                    //               lodsw (%si), %ax
    0x4e,                    //               decw %si
    0x3d, 0x66, 0xe8,        //               cmpw $59494, %ax
    0x74, 0x15,              //               je 0x3a3d <unfilterCall>
    0x3c, 0x0f,              //               cmpb $15, %al
    0x75, 0xf1,              //               jne 0x3a1d <unfilter>
    0x80, 0xe4, 0xf0,        //               andb $-16, %ah
    0x80, 0xfc, 0x80,        //               cmpb $-128, %ah
    0x75, 0xe9,              //               jne 0x3a1d <unfilter>
    0x8d, 0x44, 0x03,        //               leaw 3(%si), %ax
    0x29, 0x44, 0x01,        //               subw %ax, 1(%si)
    0x96,                    //               xchgw %si, %ax
    0xeb, 0xe0,              //               jmp 0x3a1d <unfilter>
    0x8d, 0x44, 0x05,        // unfilterCall: leaw 5(%si), %ax
    0x29, 0x44, 0x01,        //               subw %ax, 1(%si)
    0x83, 0x5c, 0x03, 0x00,  //               sbbw $0, 3(%si)
    0x96,                    //               xchgw %si, %ax
    0xeb, 0xd3,              //               jmp 0x3a1d <unfilter>
    0x61,                    // restored:     popaw
    0x9d,                    //               popfw
    0x68, 0x00, 0x01,        //               pushw $256
    0xc3,                    //               retw
};

namespace {

struct Cpu {
    std::vector<uint8_t>& mem;
    size_t in, inEnd, out, outStart, outLimit;
    uint8_t al = 0, ah = 0;
    uint16_t bx = 0, cx = 0, dx = 0;
    bool fault = false;
    UnpackResult r;
    // The model's 64 KiB as the decoder could reach them from BP, BP at 0:
    // a damaged stream walks a number's words anywhere, and here stays in
    // this buffer.
    std::vector<uint8_t> model = std::vector<uint8_t>(0x10000, 0);

    uint16_t Word(uint16_t at) const {
        return static_cast<uint16_t>(model[at] | (model[static_cast<uint16_t>(at + 1)] << 8));
    }
    void SetWord(uint16_t at, uint16_t v) {
        model[at] = static_cast<uint8_t>(v);
        model[static_cast<uint16_t>(at + 1)] = static_cast<uint8_t>(v >> 8);
    }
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
    // getbit: (test / jnz / shl / add al,al / jnz / [lodsb / adc al,al] /
    // adc dx,dx / jmp)* test / jnz, then push / push / mov / mul / pop /
    // sub / jb, and for a 0 sub / xchg / mov / shr / sub / pop / ret, for a
    // 1 mov / add / mov / neg / shr / add / stc / pop / ret.
    bool Bit() {
        uint16_t range = Word(static_cast<uint16_t>(kRange));
        while (!(range & 0x8000)) {
            range = static_cast<uint16_t>(range << 1);
            const bool carry = al & 0x80;
            al = static_cast<uint8_t>(al << 1);
            r.steps += 5;
            bool bit = carry;
            if (al == 0) {
                const uint8_t b = ReadStream();
                if (fault) return false;
                al = static_cast<uint8_t>((b << 1) | (carry ? 1 : 0));
                bit = b & 0x80;
                r.steps += 2;
            }
            dx = static_cast<uint16_t>((dx << 1) | (bit ? 1 : 0));
            r.steps += 2;
        }
        r.steps += 2 + 7;
        uint16_t p = Word(bx);
        const uint16_t split = static_cast<uint16_t>((uint32_t{range} * p) >> 16);
        bool one = dx < split;
        if (one) {
            range = split;
            p = static_cast<uint16_t>(p + (static_cast<uint16_t>(-p) >> 5));
            r.steps += 9;
        } else {
            range = static_cast<uint16_t>(range - split);
            dx = static_cast<uint16_t>(dx - split);
            p = static_cast<uint16_t>(p - (p >> 5));
            r.steps += 7;
        }
        SetWord(static_cast<uint16_t>(kRange), range);
        SetWord(bx, p);
        return one;
    }
    // lea bx,[bp+offset] / call getbit.
    bool BitAt(int offset) {
        bx = static_cast<uint16_t>(offset);
        r.steps += 2;
        return Bit();
    }
    // lea / call number: mov cx,1, then (call getbit / jnc, inc / inc /
    // call getbit / adc / inc / inc / jmp)*, jnc / ret.
    void Number(int offset) {
        bx = static_cast<uint16_t>(offset);
        cx = 1;
        r.steps += 3;
        for (;;) {
            r.steps += 2;
            if (!Bit() || fault) break;
            bx = static_cast<uint16_t>(bx + 2);
            r.steps += 4;
            const bool bit = Bit();
            cx = static_cast<uint16_t>((cx << 1) | (bit ? 1 : 0));
            bx = static_cast<uint16_t>(bx + 2);
            r.steps += 3;
        }
        r.steps += 1;
    }
    // mov cx,1, then per bit mov / add / or / add / add / call getbit /
    // adc / test / jz, then mov [di],cl / inc di.
    void Literal() {
        cx = 1;
        r.steps += 1;
        while (cx < 0x100 && !fault) {
            bx = static_cast<uint16_t>(kLiteral + 4 * cx + 2 * ah);
            r.steps += 6;
            const bool bit = Bit();
            cx = static_cast<uint16_t>((cx << 1) | (bit ? 1 : 0));
            r.steps += 3;
        }
        r.steps += 2;
        if (!fault) Write(static_cast<uint8_t>(cx));
    }
    // push si / mov si,di / sub si,[bp+kLastOffset] / rep movsb / pop si /
    // jmp afterMatch, byte by byte as movsb goes, so that a match overlaps
    // its own output. An offset past the start reads what lies below in
    // the segment, as the stub would: here a fault.
    void Copy() {
        const uint16_t offset = Word(static_cast<uint16_t>(kLastOffset));
        r.steps += 5 + (cx == 0 ? 1 : cx);
        for (uint16_t n = cx; n != 0 && !fault; n--) {
            if (out - outStart < offset || offset == 0) {
                fault = true;
                return;
            }
            Write(mem[out - offset]);
        }
        cx = 0;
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
    Cpu c{m,
          input,
          input + inputSize,
          output,
          output,
          outputLimit,
          0,
          0,
          0,
          0,
          0,
          false,
          UnpackResult{},
          std::vector<uint8_t>(0x10000, 0)};
    // decode: lea / mov / mov / rep stosw, the probabilities one half; inc
    // / mov, the range 1; mov ax,80h / cwd / mov di,100h / jmp firstLiteral.
    for (int at = -kModelLow; at < kModelHigh; at += 2) {
        c.SetWord(static_cast<uint16_t>(at), 0x8000);
    }
    c.SetWord(static_cast<uint16_t>(kRange), 1);
    c.al = 0x80;
    c.ah = 0;
    c.dx = 0;
    c.r.steps += 3 + (kModelLow + kModelHigh) / 2 + 2 + 4;
    bool afterMatch = false, literal = true;
    for (;;) {
        if (literal) {
            c.Literal();
            if (c.fault) break;
            afterMatch = false;
        }
        // afterLiteral: lea / call getbit / jnc literal; afterMatch the same.
        const bool match = c.BitAt(afterMatch ? kIsMatchAfterMatch : kIsMatchAfterLiteral);
        c.r.steps += 1;
        if (c.fault) break;
        if (!match) {
            // literal: cmp [di-1],66h / sete ah
            c.ah = c.out > c.outStart && c.mem[c.out - 1] == 0x66;
            c.r.steps += 2;
            literal = true;
            continue;
        }
        literal = false;
        bool rep = false;
        if (!afterMatch) {
            // lea / call getbit / jnc newOffset
            rep = c.BitAt(kIsRep);
            c.r.steps += 1;
            if (c.fault) break;
        }
        if (rep) {
            // lea / call number / jmp copy
            c.Number(kRepLength);
            c.r.steps += 1;
        } else {
            // newOffset: lea / call number / jcxz done / mov [bp+kLastOffset],cx
            c.Number(kOffset);
            c.r.steps += 1;
            if (c.fault) break;
            if (c.cx == 0) {
                c.Unfilter();
                c.r.ok = true;
                return c.r;
            }
            c.SetWord(static_cast<uint16_t>(kLastOffset), c.cx);
            c.r.steps += 1;
            // lea / call number / inc cx
            c.Number(kLength);
            c.cx = static_cast<uint16_t>(c.cx + 1);
            c.r.steps += 1;
        }
        if (c.fault) break;
        c.Copy();
        if (c.fault) break;
        afterMatch = true;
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
