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

# -march=i386 and no SSE/MMX: DOSBox and old PCs stop at the first unknown
# instruction. No unwind tables: there is no unwinder, and .eh_frame would
# only take room. Every function and object in a section of its own, so that
# the link drops what the program never uses.
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -mno-sse -mno-mmx -ffreestanding -fno-exceptions -fno-rtti \
-nostdlib -fno-pic -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables \
-fno-threadsafe-statics -fomit-frame-pointer -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Os")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO_INIT "-Os -g")
set(CMAKE_CXX_FLAGS_DEBUG_INIT "-Os -g")

set(CMAKE_CXX_LINK_EXECUTABLE
    "${HORALINK_LLD} <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
