// The start of HORALINK.COM: the image, packed by tools/compack, and the
// code that unpacks it in place. DOS loads the file at 100h with CS = DS =
// ES = SS = PSP and SP near the top of the segment. The stream and the
// decoder go up to the top of the memory the program may use, less room
// for the stack; from there the decoder writes the image forwards from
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

// Below the stack: the pushes here (18 bytes, then two calls deep), and
// whatever interrupt handlers push while the decoder runs.
    .set kRoom, HL_PC_START_ROOM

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
    movw $unpackEnd - stream, %cx
    std
    rep movsb
    cld                     // the decoder's string instructions go up
    leaw 1(%di), %si        // DI stopped one below the moved stream
    movw $0x100, %di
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

// The decoder, run from its moved copy: only relative jumps and calls.
// AL holds the bit group, shifted left, with a 1 behind its last bit; BX
// the offset of the last match. tools/compack/unpack_model.cpp models it
// instruction for instruction and holds its machine code; the tests compare
// that with HORALINK.COM's.
decode:
    movb $0x80, %al         // the marker alone: the first bit loads a group
literals:
    call gamma
    rep movsb               // CX literal bytes, stream to image
    call getbit
    jc newOffset
    call gamma
copy:
    // The match is read from the image itself, BX bytes back. movsb goes
    // byte by byte, so a match that overlaps its own output repeats it.
    pushw %si
    movw %di, %si
    subw %bx, %si
    rep movsb
    popw %si
    call getbit
    jnc literals
newOffset:
    // The offset: gamma - 1 as its high byte, a whole stream byte as its
    // low one, plus 1. The byte is not read with lodsb, which would take AL
    // and its bit group.
    call gamma
    decw %cx
    movb %cl, %bh
    movb (%si), %bl
    incw %si
    incw %bx
    jz done                 // the end marker: offset 65536 wraps to 0
    call gamma              // a new offset's length is stored less 1
    incw %cx
    jmp copy

// CX = the interlaced Elias gamma number that follows: from the leading
// 1, each 0 is followed by the next bit, shifted in from CF by adc; a 1
// ends it, at getbit's ret (jc to it is shorter than a ret of its own).
gamma:
    movw $1, %cx
gammaNext:
    call getbit
    jc bitDone
    call getbit
    adcw %cx, %cx
    jmp gammaNext

// CF = the next bit. add moves AL's top bit into CF; while the marker is
// still in AL the result is not zero and CF is a bit of the group. Zero
// means CF was the marker: the next group is loaded, and adc shifts its
// top bit into CF and the marker (CF's 1) in behind its last bit.
getbit:
    addb %al, %al
    jnz bitDone
    lodsb
    adcb %al, %al
bitDone:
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
// lower than it was (the copy runs downwards); the moved copy's end at most
// the top less kRoom. A kNeed past FFFFh fails the assembly (a 16-bit
// immediate); the packer refuses images that come near.
    .set kShift, packInputBase - (stream - _start)
    // The larger of kShift and 0: the assembler's comparisons give -1 for
    // true.
    .set kMinShift, kShift * -(kShift > 0)
    .set kTop, ABS(unpackEnd) + kRoom
    .set kNeed, kTop + kMinShift
