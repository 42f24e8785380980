#pragma once
// What the pieces of the PC runtime share among themselves; the program
// itself sees only the platform headers.
#include <stdint.h>

#include "platform/ports.h"

// The far address of a routine of this program (CS:offset).
IntVector CodeAddress(void (*routine)());

// The heap lies between the end of BSS and the stack reserve below the stack
// top that DOS gave.
void HeapInit(uint8_t* start, uint8_t* end);

// IOCTL 4400h: the handle's device information word; 0 when DOS refuses.
uint16_t DosDeviceInfo(uint16_t handle);

// int 21h, AH = 40h: raw bytes to a handle.
void DosWriteHandle(uint16_t handle, const char* bytes, uint16_t n);
