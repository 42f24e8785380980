#pragma once
// Novell NetWare workstation shell requests.
#include <stdint.h>

// int 21h with AH = function, DS:SI = request, ES:DI = reply; returns AL,
// the shell's completion code. Nothing checks that a shell is loaded.
uint8_t NetWareShellRequest(uint8_t function, const void* request, void* reply);
