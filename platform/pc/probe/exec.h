#pragma once
// PROBE.COM as the parent of another program: EXEC with little memory
// left, and a trace of a whole run of it.
#include <stdint.h>

// Leaves `paragraphs` of free memory (standard error pointed at `errFile`),
// runs `program` with the arguments, and prints its exit code.
int RunInLowMemory(uint16_t paragraphs, const char* errFile, const char* program, int argc,
                   char** argv);

// Runs `program` with the arguments, single-stepping it from the first
// interrupt of its serial port to its first set-time call (int 21h, 2Dh),
// where it also reads DOS's memory chain. Prints its exit code, the
// memory it held there, and the instructions its serial handler took for
// each interrupt and from the last of them to the set-time call.
int TraceRun(const char* program, int argc, char** argv);
