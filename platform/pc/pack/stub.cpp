// The unpacker at the head of a packed .COM (tools/compack writes the file:
// this code, then the program's image packed). DOS loads the file at 100h
// as it loads any .COM; the code copies the whole file up to offset D,
// above where the image will end, goes on there, unpacks the image to 100h
// and jumps to it, with the registers and SP as DOS gave them. The image's
// own start-up then runs as if it had been loaded unpacked.
//
// The packed form: a literal is a 0 bit and a byte; a copy of earlier
// output is a 1 bit, gamma(offset / 256 + 1), the byte offset % 256 (the
// offset less one), and gamma(length - 1). gamma(v) gives the bits of v
// below its leading 1 from the top, each after a 0, then a 1. Bits come
// eight to a byte, top bit first, each byte read from the stream when the
// last one is used up; the unpacking ends when the image is whole.
//
// A block too small for the image and the packed file above it ends the
// program with status 3, as when its heap runs out.
asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    jmp unpackEntry
# Filled in by tools/compack, at offset 3: D, the file's size, the image's
# size.
    .org _start + 3
unpackTo:
    .word 0
unpackFile:
    .word 0
unpackImage:
    .word 0
unpackEntry:
    movw %sp, %bx
    movw 2, %dx
    movw %cs, %ax
    subw %ax, %dx
    cmpw $0x0FFF, %dx
    jbe unpackBlock
    movw $0x0FFF, %dx
unpackBlock:
    shlw $4, %dx
    movw unpackTo, %di
    movw unpackFile, %cx
    movw %di, %ax
    addw %cx, %ax
    jc unpackNoRoom
    cmpw %ax, %dx
    jb unpackNoRoom
    movw unpackImage, %bp
    addw $0x100, %bp
    movw $0x100, %si
    cld
    movw %di, %sp
    rep movsb
    movw %sp, %si
    addw $unpackEnd - _start, %si
    movw %sp, %ax
    addw $unpackNext - _start, %ax
    jmp *%ax
unpackNext:
    movw $0x100, %di
    movb $0x80, %dl
unpackLoop:
    cmpw %bp, %di
    jae unpackDone
    call unpackBit
    jc unpackCopy
    movsb
    jmp unpackLoop
unpackCopy:
    call unpackGamma
    decw %cx
    movb %cl, %ah
    lodsb
    incw %ax
    pushw %ax
    call unpackGamma
    incw %cx
    popw %ax
    pushw %si
    movw %di, %si
    subw %ax, %si
    rep movsb
    popw %si
    jmp unpackLoop
unpackBit:
    addb %dl, %dl
    jnz unpackBitDone
    movb (%si), %dl
    incw %si
    adcb %dl, %dl
unpackBitDone:
    ret
unpackGamma:
    movw $1, %cx
unpackGammaBit:
    call unpackBit
    jc unpackGammaDone
    call unpackBit
    adcw %cx, %cx
    jmp unpackGammaBit
unpackGammaDone:
    ret
unpackDone:
    movw %bx, %sp
    movw $0x100, %ax
    jmp *%ax
unpackNoRoom:
    movw $0x4000, %ax
    movw $2, %bx
    movw $unpackNoRoomText, %dx
    movw $unpackEnd - unpackNoRoomText, %cx
    int $0x21
    movw $0x4C03, %ax
    int $0x21
unpackNoRoomText:
    .ascii "\r\nAbnormal program termination\r\n"
unpackEnd:
    .text
)");
