# Cross toolchain for the real-mode PC: clang for a 386 running 16-bit code
# (-m16: 32-bit operations with operand and address size prefixes), linked by
# ld.lld into a flat tiny-model image at 100h, made a .COM file by objcopy.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

find_program(HORALINK_CLANGXX NAMES clang++ clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++-14)
find_program(HORALINK_LLD NAMES ld.lld ld.lld-19 ld.lld-18 ld.lld-17 ld.lld-16 ld.lld-15 ld.lld-14)
find_program(HORALINK_OBJCOPY NAMES llvm-objcopy llvm-objcopy-14 objcopy)
if(NOT HORALINK_CLANGXX OR NOT HORALINK_LLD OR NOT HORALINK_OBJCOPY)
  message(FATAL_ERROR "The DOS build needs clang++, ld.lld and objcopy")
endif()

set(CMAKE_CXX_COMPILER ${HORALINK_CLANGXX})
set(CMAKE_CXX_COMPILER_TARGET i386-unknown-none)
# Nothing can be linked without the project's linker script.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The flags every object of the DOS build needs, whatever CMAKE_CXX_FLAGS
# holds (CMake fills it from the CXXFLAGS of the environment, made for the
# host): the project adds them as compile options, which come last.
# -march=i386 and no SSE/MMX: DOSBox and old PCs stop at the first unknown
# instruction. -ffreestanding: clang's own <stdint.h> and <stdarg.h>, not
# the host C library's. No unwind tables: there is no unwinder, and
# .eh_frame would only take room. Every function and object in a section of
# its own, so that the link drops what the program never uses.
# -Oz and three arguments in registers: HORALINK.COM measured 14,601 bytes
# with -Os and the stack convention, 13,037 with these. Routines that
# assembly calls with arguments must say regparm(0).
# -flto: the link optimises the program and its runtime as one (13,297
# bytes before, 11,107 after); the objects are LLVM bitcode, which ld.lld
# compiles with each function's own target attributes (i386, -m16, regparm).
# A symbol that only inline assembly names must be marked used, or the
# optimiser drops it.
# HORALINK_DOS: platform/crt.h places the start-up code (HL_STARTUP).
set(HORALINK_DOS_COMPILE_OPTIONS
    -m16 -march=i386 -mno-sse -mno-mmx -ffreestanding -fno-exceptions -fno-rtti
    -nostdlib -fno-pic -fno-stack-protector -fno-asynchronous-unwind-tables
    -fno-unwind-tables -fno-threadsafe-statics -fomit-frame-pointer
    -ffunction-sections -fdata-sections -Oz -mregparm=3 -flto -DHORALINK_DOS)

# -O2: ld.lld merges strings that end another one (11,083 bytes).
# -stack-size-section: each function's frame size in the ELF's
# .stack_sizes, which scripts/report walks; it is not loaded, so the .COM is
# the same byte for byte without it.
set(CMAKE_CXX_LINK_EXECUTABLE
    "${HORALINK_LLD} -O2 -mllvm -stack-size-section <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
