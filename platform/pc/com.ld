/* Tiny model .COM: DOS loads the file at offset 100h of one segment that
   holds code, data, heap and stack (CS = DS = ES = SS). Offsets are the
   linked addresses, so every pointer is a 16-bit offset in a 32-bit word. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)

/* In the program segment prefix: the environment's segment and the
   command tail. */
__psp_environment = 0x2C;
__psp_tail = 0x80;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* Static constructors would need a runtime that calls them. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "static constructors are not supported on the PC")
    __image_end = .;
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    /* The heap starts over what only the start of the program uses, which
       a fragment (startup.ld) may put after BSS; without one, at BSS's end. */
    PROVIDE(__startup_start = __bss_end);
    PROVIDE(__startup_end = __bss_end);
    /* Heap and stack share what lies above, up to the stack top that DOS
       gave; leave them at least 16 KiB. */
    ASSERT(__bss_end <= 0xC000, "image and BSS leave too little room for heap and stack")
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*) }
}
