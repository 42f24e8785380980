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

#define ABS(label) ((label) - _start + 0x100)

    .include PACK_CONSTANTS

// Below the stack: the pushes here, and whatever interrupt handlers push
// while the decoder runs.
    .set kRoom, 256

    .code16
    .text
    .globl _start
_start:
    pushfw
    pushaw
    movw %cs, %bx
    movw 2, %ax             // the segment past the block
    subw %bx, %ax           // the block's paragraphs
    movw %sp, %cx
    shrw $4, %cx
    cmpw %cx, %ax
    jb 1f
    xchgw %ax, %cx          // a block of 64 KiB or more: SP is the top
1:  shlw $4, %ax
    cmpw $kNeed, %ax
    jb fail
    subw $kTop, %ax         // how far the stream and decoder move up
    movw $ABS(unpackEnd) - 1, %si
    movw %si, %di
    addw %ax, %di
    movw $unpackEnd - stream, %cx
    std                     // the areas may overlap, the target higher
    rep movsb
    cld
    leaw 1(%di), %si        // the moved stream
    movw $0x100, %di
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
// the offset of the last match.
decode:
    movb $0x80, %al         // no bit group yet
literals:
    call gamma
    rep movsb
    call getbit
    jc newOffset
    call gamma
copy:
    pushw %si
    movw %di, %si
    subw %bx, %si
    rep movsb
    popw %si
    call getbit
    jnc literals
newOffset:
    call gamma
    decw %cx
    movb %cl, %bh
    movb (%si), %bl
    incw %si
    incw %bx
    jz done                 // the end marker: offset 65536
    call gamma
    incw %cx
    jmp copy

// CX = the interlaced Elias gamma number that follows.
gamma:
    movw $1, %cx
gammaNext:
    call getbit
    jc bitDone
    call getbit
    adcw %cx, %cx
    jmp gammaNext

// CF = the next bit.
getbit:
    addb %al, %al
    jnz bitDone
    lodsb
    adcb %al, %al
bitDone:
    ret

done:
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
    .set kMinShift, kShift * -(kShift > 0)
    .set kTop, ABS(unpackEnd) + kRoom
    .set kNeed, kTop + kMinShift
