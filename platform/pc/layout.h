#pragma once
// The real PC's memory figures, each written once. #define lines alone, so
// that every reader takes them from here: start.cpp and ports_pc.cpp,
// unpack.S through the preprocessor, the tests, and scripts/report and
// scripts/stackdepth, which read the lines "#define NAME number".

// Stack below SP for the code that runs before the main stack is known to
// fit: the stub's pushes and calls while it unpacks (unpack.S), start.cpp's
// until HoraStart has checked, and what interrupt handlers push meanwhile.
#define HL_PC_START_ROOM 256

// What hardware interrupt handlers, DOS and the BIOS push onto the
// program's stack, beyond the program's own deepest use.
#define HL_PC_FOREIGN_PUSHES 512
// The main stack: the deepest use along the call graph (784 bytes,
// scripts/report's `main stack' row), HL_PC_FOREIGN_PUSHES, and 16 bytes to
// spare, rounded up to a whole number of paragraphs: 784 + 512 + 16 = 1312.
// `scripts/stackdepth --fits' fails when the use and the pushes outgrow it.
#define HL_PC_MAIN_STACK 1312

// The interrupt entries' own stack (ports_pc.cpp): twice their deepest use
// (100 bytes: the entry's saves, the serial body's frames, the pulse's
// timer reading and the placing of its edge) and room for an NMI's frame.
#define HL_PC_ISR_STACK 208

// What a heap block costs beyond its bytes (crt_pc.cpp): its 4-byte head
// and its rounding up to a multiple of 4.
#define HL_PC_BLOCK_OVERHEAD 7

// A figure as text, for the assembly inside C++ strings.
#define HL_PC_TEXT(n) HL_PC_TEXT_(n)
#define HL_PC_TEXT_(n) #n
