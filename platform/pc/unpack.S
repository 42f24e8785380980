// The start of HORALINK.COM: the image, packed by tools/compack, and the
// code that unpacks it in place. DOS loads the file at 100h with CS = DS =
// ES = SS = PSP and SP near the top of the segment. The stream and the
// decoder go up to the top of the memory the program may use, less room
// for the stack and for the decoder's model (its probabilities), which
// lies between; from there the decoder writes the image forwards from
// 100h, which overtakes its reads by at most the margin the packer found.
// Then every register, the flags and SP are as DOS left them, and the
// image starts at 100h as if DOS had loaded it. Only 16-bit registers are
// used, so the upper halves stay as they were too.
//
// Built by platform/pc/cross: PACK_CONSTANTS and PACK_STREAM name the
// packer's outputs. No relocations: addresses are differences from _start,
// which DOS puts at 100h, so the object's .text is the file.

#include "platform/pc/layout.h"

#define ABS(label) ((label) - _start + 0x100)

    .include PACK_CONSTANTS

// Below the stack: the pushes here (18 bytes, then two calls deep and
// two words), and whatever interrupt handlers push while the decoder runs.
    .set kRoom, HL_PC_START_ROOM

// The decoder's model, after the moved decoder: adaptive probabilities
// and two variables, as words at offsets from BP. tools/compack/compack.h
// lays them out the same (kContext...).
    .set kLow, 202                  // bytes of the model below BP
    .set kHigh, 1024                // and from BP on
    .set kRange, 0                  // the coder's range
    .set kLastOffset, 2             // the offset of the last match
    .set kLiteral, 0                // the trees: 4 * node + 2 * tree
    .set kIsMatchAfterLiteral, -2
    .set kIsMatchAfterMatch, -4
    .set kIsRep, -6
    .set kOffset, -74               // each number: 4 bytes a step
    .set kLength, -138
    .set kRepLength, -202

    .code16
    .text
    .globl _start
_start:
    pushfw
    pushaw
    movw %cs, %bx
    movw 2, %ax             // the segment past the block
    subw %bx, %ax           // the block's paragraphs
    // The top is the lower of SP and the block's end, compared in
    // paragraphs so that a block of 64 KiB or more (over FFFh paragraphs)
    // cannot wrap; back in bytes it is at most FFF0h. xchg is a byte
    // shorter than mov, and CX is loaded again below.
    movw %sp, %cx
    shrw $4, %cx
    cmpw %cx, %ax
    jb 1f
    xchgw %ax, %cx          // a block of 64 KiB or more: SP is the top
1:  shlw $4, %ax
    cmpw $kNeed, %ax
    jb fail
    subw $kTop, %ax         // how far the stream and decoder move up
    // Copied from the last byte down: the areas may overlap, the target
    // higher, so the copy must not read a byte it has already written.
    movw $ABS(unpackEnd) - 1, %si
    movw %si, %di
    addw %ax, %di
    leaw kLow + 1(%di), %bp // the model, past the moved decoder
    movw $unpackEnd - stream, %cx
    std
    rep movsb
    cld                     // the decoder's string instructions go up
    leaw 1(%di), %si        // DI stopped one below the moved stream
    // Into the moved decoder: its address is its own plus the shift. Only
    // an indirect jump can take a computed target.
    addw $ABS(decode), %ax
    jmpw *%ax

// Too little memory to unpack: as the program itself says it.
fail:
    movb $0x40, %ah
    movw $2, %bx
    movw $messageEnd - message, %cx
    movw $ABS(message), %dx
    int $0x21
    movw $0x4C03, %ax
    int $0x21
message:
    .ascii "\r\nAbnormal program termination\r\n"
messageEnd:

stream:
    .incbin PACK_STREAM
streamEnd:

// The decoder, run from its moved copy: only relative jumps and calls, and
// the model at BP. A range decoder: DX is the value, less the low end of
// the range, [BP + kRange] the range, kept at 8000h or more by shifting
// in the stream's bits one at a time; AL holds the bits of the last
// stream byte still to shift, with a 1 behind them. Each bit has its
// probability of being 1 in a word of the model. The tokens: a literal, 8
// bits down a tree, the one after a 66h byte apart; a match, after a
// literal possibly at the last offset again. tools/compack/unpack_model.cpp
// models it instruction for instruction and holds its machine code; the
// tests compare that with HORALINK.COM's.
decode:
    leaw -kLow(%bp), %di    // every probability one half
    movw $(kLow + kHigh) / 2, %cx
    movw $0x8000, %ax
    rep stosw
    incw %cx                // the range 1: the first bit shifts in 15 bits
    movw %cx, kRange(%bp)
    movw $0x80, %ax         // AL the marker alone, AH the first tree
    cwd                     // the value 0
    movw $0x100, %di
    jmp firstLiteral        // the stream starts with a literal

// CX = the next literal byte, stored. AH = 1 picks the tree for a byte
// after 66h (an operand size prefix, then an opcode); a node's probability
// is at 4 * node + 2 * AH.
literal:
    cmpb $0x66, -1(%di)
    sete %ah
firstLiteral:
    movw $1, %cx
literalBit:
    movw %cx, %bx
    addw %bx, %bx
    orb %ah, %bl
    addw %bx, %bx
    addw %bp, %bx
    call getbit
    adcw %cx, %cx
    testb %ch, %ch          // the 1 that CX started with is past bit 7
    jz literalBit
    movb %cl, (%di)         // not stosb, which would take AL
    incw %di
afterLiteral:
    leaw kIsMatchAfterLiteral(%bp), %bx
    call getbit
    jnc literal
    leaw kIsRep(%bp), %bx
    call getbit
    jnc newOffset
    leaw kRepLength(%bp), %bx
    call number
    jmp copy
afterMatch:
    leaw kIsMatchAfterMatch(%bp), %bx
    call getbit
    jnc literal
newOffset:
    leaw kOffset(%bp), %bx
    call number
    jcxz done               // the end: 10000h, wrapped to 0
    movw %cx, kLastOffset(%bp)
    leaw kLength(%bp), %bx
    call number             // a new offset's length is stored less 1
    incw %cx
copy:
    // The match is read from the image itself, kLastOffset bytes back.
    // movsb goes byte by byte, so a match that overlaps its own output
    // repeats it.
    pushw %si
    movw %di, %si
    subw kLastOffset(%bp), %si
    rep movsb
    popw %si
    jmp afterMatch

// CX = the number whose probabilities start at BX: from a leading 1, while
// a bit at 4 bytes a step says more, the next bit at the word after it is
// shifted in.
number:
    movw $1, %cx
numberStep:
    call getbit
    jnc numberEnd
    incw %bx
    incw %bx
    call getbit
    adcw %cx, %cx
    incw %bx
    incw %bx
    jmp numberStep
numberEnd:
    ret

// CF = the next bit, whose probability of being 1 is the word at BX; the
// probability moves 1/32 of the way to what came. First the range is
// brought to 8000h or more, a stream bit into the value for each
// doubling: add moves AL's top bit into CF; while the marker is still in
// AL the result is not zero and CF is a bit of the byte. Zero means CF was
// the marker: the next byte is loaded, and adc shifts its top bit into CF
// and the marker (CF's 1) in behind its last bit. The split is the
// range times the probability, its upper word: below it the bit is 1.
getbit:
    testb $0x80, kRange + 1(%bp)
    jnz split
    shlw $1, kRange(%bp)
    addb %al, %al
    jnz 1f
    lodsb
    adcb %al, %al
1:  adcw %dx, %dx
    jmp getbit
split:
    pushw %ax
    pushw %dx
    movw (%bx), %ax
    mulw kRange(%bp)        // DX = the split
    popw %ax
    subw %dx, %ax           // the value less the split; CF for a 1
    jb one
    subw %dx, kRange(%bp)   // a 0: the range and the value above the split
    xchgw %ax, %dx
    movw (%bx), %ax
    shrw $5, %ax
    subw %ax, (%bx)         // which leaves CF clear
    popw %ax
    ret
one:
    movw %dx, kRange(%bp)   // a 1: the range below the split, the value kept
    addw %ax, %dx
    movw (%bx), %ax
    negw %ax                // 10000h less the probability, never 0
    shrw $5, %ax
    addw %ax, (%bx)
    stc
    popw %ax
    ret

// The packer made each call's displacement (66h E8h and 4 bytes) and each
// near jcc's (0Fh 8xh and 2 bytes) the target, so that calls to one
// routine repeat their bytes: back to displacements, scanning as the
// packer did (one starts 6 bytes before the image's end at the latest; the
// scan resumes past it). DI is the image's end, SI runs over the image; a
// call's subtraction is 32-bit, by sbb into the upper word.
done:
    leaw -5(%di), %cx       // the last place a call may start, plus 1
    movw $0x100, %si
unfilter:
    cmpw %cx, %si
    jae restored
    lodsw                   // two bytes, SI one past the first
    decw %si
    cmpw $0xE866, %ax
    je unfilterCall
    cmpb $0x0F, %al         // a near jcc: 0Fh 8xh and 2 bytes
    jne unfilter
    andb $0xF0, %ah
    cmpb $0x80, %ah
    jne unfilter
    leaw 3(%si), %ax        // the jump's end
    subw %ax, 1(%si)
    xchgw %ax, %si
    jmp unfilter
unfilterCall:
    leaw 5(%si), %ax        // the call's end, which it is relative to
    subw %ax, 1(%si)
    sbbw $0, 3(%si)
    xchgw %ax, %si          // on past the call; xchg is a byte shorter
    jmp unfilter

// Every register and the flags as DOS left them, then a jump to 100h: no
// register is free to hold the target, so it goes on the stack for ret,
// which leaves SP as DOS set it.
restored:
    popaw
    popfw
    pushw $0x100
    ret
unpackEnd:

// The stream's start, moved, at least packInputBase past 100h, and never
// lower than it was (the copy runs downwards); the moved copy's end and the
// model after it at most the top less kRoom. A kNeed past FFFFh fails the assembly (a 16-bit
// immediate); the packer refuses images that come near.
    .set kShift, packInputBase - (stream - _start)
    // The larger of kShift and 0: the assembler's comparisons give -1 for
    // true.
    .set kMinShift, kShift * -(kShift > 0)
    .set kTop, ABS(unpackEnd) + kLow + kHigh + kRoom
    .set kNeed, kTop + kMinShift
