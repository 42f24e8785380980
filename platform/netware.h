#pragma once
// Novell NetWare workstation shell requests.
#include <stdint.h>

// int 21h with AH = function, DS:SI = request, ES:DI = reply; returns AL,
// the shell's completion code. Without a shell DOS answers AL = 00h, which
// is also success: ask NetWareConnectionNumber first.
uint8_t NetWareShellRequest(uint8_t function, const void* request, void* reply);

// The shell's Get Connection Number (int 21h AH = DCh): the workstation's
// connection to its server, 1 or more; 0 without a shell. Of the shell's
// identification calls this one has an answer that cannot be mistaken:
// DOS, and DOSBox, answer a function they do not know with AL = 00h and
// leave the rest, and 0 is no connection number.
uint8_t NetWareConnectionNumber();
