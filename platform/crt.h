#pragma once
// The C runtime subset the program uses: console, text files as raw bytes,
// zero-filled heap memory, program exit, and a few string helpers. The real
// PC provides it in a minimal runtime of its own; the host provides it on
// the simulated PC.
#include <stdarg.h>
#include <stdint.h>

// Marks what runs, or is read, only before the port is opened: the command
// line, the parameter file, the settings and the usage text (HL_STARTUP
// code, HL_STARTUP_DATA constants, HL_STARTUP_VAR variables). On the real PC
// these go last in the image, where the heap begins, so that the rings
// reuse their bytes once they are done (platform/pc/com.ld); a function
// there stays out of line, or it would be inlined into resident code. Mark
// nothing that anything after the start-up calls or reads.
#if defined(HORALINK_DOS)
#define HL_STARTUP __attribute__((noinline, section(".startup_only.text")))
#define HL_STARTUP_DATA __attribute__((section(".startup_only.rodata")))
#define HL_STARTUP_VAR __attribute__((section(".startup_only.data")))
#else
#define HL_STARTUP
#define HL_STARTUP_DATA
#define HL_STARTUP_VAR
#endif

// For size on the real PC, measured on HORALINK.COM: a routine that the
// link's optimiser inlines where a call is smaller (HL_OUT_OF_LINE), or
// calls where its copies are smaller (HL_INLINED). The host's build keeps
// the compiler's own choices.
#if defined(HORALINK_DOS)
#define HL_OUT_OF_LINE __attribute__((noinline))
#define HL_INLINED __attribute__((always_inline))
#else
#define HL_OUT_OF_LINE
#define HL_INLINED
#endif

// Console output. "\n" is a line feed here; a DOS console gets CR LF.
void ConWrite(const char* bytes, uint16_t n);
// printf subset: %c %s %d %u %x %X %ld %lu %lx %%, with "-", "0" and a width.
void ConPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConVPrintf(const char* format, va_list args);

// Files, byte for byte (no text-mode translation). Handles are >= 0; -1 fails.
int FileOpenRead(const char* name);
int FileCreate(const char* name);                           // creates or truncates
int FileRead(int handle, void* buffer, uint16_t n);         // bytes read, 0 at end, -1 error
int FileWrite(int handle, const void* buffer, uint16_t n);  // bytes written, -1 error
void FileClose(int handle);
// Nonzero when the handle is a character device (NUL, PRN, CON ...), not a
// file.
int FileIsDevice(int handle);

// Zero-filled; null when the heap is exhausted.
void* MemAlloc(uint16_t n);

// The most the program holds at once: `blocks` blocks of `bytes` in all
// (as asked for, without the heap's own bookkeeping). The program defines
// it; the real PC's runtime sizes its heap from it and gives the rest of
// memory back to DOS.
struct HeapNeed {
    uint16_t blocks;
    uint16_t bytes;
};
extern const HeapNeed kHeapNeed;
void MemFree(void* block);

// Flushes and ends the program with the status.
[[noreturn]] void ProgramExit(int status);
// "\nAbnormal program termination\n" on standard error, status 3, no flushing.
[[noreturn]] void AbnormalTermination();

uint16_t TextLength(const char* text);
// 1 when equal, byte for byte, else 0.
int TextEqual(const char* a, const char* b);
void CopyBytes(void* to, const void* from, uint16_t n);
void FillBytes(void* to, uint8_t value, uint16_t n);
