#pragma once
// DOS services (int 21h) other than console, files and exit (see crt.h).
#include <stdint.h>
#include "platform/ports.h"

// Function 0Bh: nonzero when a key is waiting; the key is not read. As on
// DOS, the call also acts on a pending Ctrl-C or Ctrl-Break (vector 23h).
int DosKeyPressed();

// IOCTL 4400h on handle 0: nonzero when standard input is the console
// device (a device with the console-input bit), 0 when it is redirected.
int DosStdinIsConsole();

IntVector DosGetVector(uint8_t vector);                // function 35h
void DosSetVector(uint8_t vector, IntVector handler);  // function 25h

struct DosTime {
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t hundredths;
};

struct DosDate {
    uint8_t day;
    uint8_t month;
    uint16_t year;
    uint8_t dayOfWeek;  // 0 = Sunday; ignored when setting
};

void DosGetTime(DosTime* time);       // function 2Ch
int DosSetTime(const DosTime* time);  // function 2Dh: 0 accepted, -1 refused
void DosGetDate(DosDate* date);       // function 2Ah
int DosSetDate(const DosDate* date);  // function 2Bh: 0 accepted, -1 refused

// Function 56h: gives file `from` the name `to` (the same drive). 0 done;
// -1 refused: `from` is not there, or `to` is taken (DOS never replaces a
// file by renaming).
int DosRenameFile(const char* from, const char* to);
// Function 41h: 0 deleted, -1 refused (no such file, read-only).
int DosDeleteFile(const char* name);

// The value of environment variable `name` (as SET stores it: upper case)
// into `out`, NUL-terminated: its length, or -1 when it is not set or does
// not fit in `size` bytes. Not set, `out` is empty; too long, it holds what
// fits. The program's copy of the environment, whose segment is in its PSP.
int16_t DosGetEnv(const char* name, char* out, uint16_t size);

// Gives the program's copy of the environment back to DOS (function 49h on
// the segment at PSP:2Ch, which is then cleared). From then on the program
// finds no environment variables. Harmless when called again.
void DosReleaseEnvironment();

// Break requests while the serial port is open. Between install and remove,
// Ctrl-C and Ctrl-Break never end the program: each one counts as a key
// waiting at the keyboard (DosKeyPressed reports it) until the trap is
// removed. Remove gives vectors 23h and 1Bh back as they were found.
void BreakTrapInstall();
void BreakTrapRemove();
// Nonzero once a break came while the trap is installed.
int BreakTrapTripped();
