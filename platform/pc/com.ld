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
    /* BSS comes before the start-up section, so that zeroing it at entry
       leaves the start-up code alone. Being followed by loaded bytes, it is
       stored in the image as zeros, which cost next to nothing packed. */
    .bss : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    /* Code, constants and variables used only before the port is opened
       (HL_STARTUP, HL_STARTUP_DATA, HL_STARTUP_VAR in platform/crt.h),
       last in the image. The heap starts
       here: nothing allocates before the start-up is done, and the rings,
       the first allocations, then reuse these bytes, so the program's
       block ends the section's size sooner. The first 4 bytes hold no
       code: they are the heap's first block head, which HeapInit writes;
       the rest of that free block may hold anything, since an allocation
       zero-fills its block. The alternative, BSS after this section, would
       need a heap that skips BSS. */
    .startup : ALIGN(4) {
        __heap_start = .;
        . += 4;
        __startup_start = .;
        *(.startup_only.text .startup_only.text.*)
        *(.startup_only.rodata .startup_only.rodata.*)
        *(.startup_only.data .startup_only.data.*)
        *(.startup_only.bss .startup_only.bss.*)
        __startup_end = .;
    }
    __image_end = .;
    /* Heap and stack share what lies above, up to the stack top that DOS
       gave; leave them at least 16 KiB. */
    ASSERT(__image_end <= 0xC000, "image and BSS leave too little room for heap and stack")
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*) }
}
