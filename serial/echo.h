#pragma once
// The console echo of what goes over the line. Only printable ASCII, CR and
// LF are shown as they are; any other byte is shown as kEchoPlaceholder, so
// that nothing the far end sends (an ANSI.SYS sequence, a bell, a NUL)
// reaches the console as a control sequence.
#include <stdint.h>

const char kEchoPlaceholder = '.';

// Bytes taken from the port.
void EchoReceived(const uint8_t* bytes, int16_t n);

// Bytes written to the port. A CR is shown as a line end, so that the next
// output does not overwrite the command just sent.
void EchoSent(const uint8_t* bytes, int16_t n);
