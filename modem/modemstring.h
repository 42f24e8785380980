#pragma once
// Sending modem command strings: text mixed with pauses, control
// characters and checks of the modem's lines.
#include <stdint.h>

// 0 sent (or ended by an end escape), -2 a key abandoned a wait, -3 a \d or
// \c check failed or the port does not respond. Runs on the current port.
int16_t SendModemString(const char* text, int32_t charDelay);

// Into the transmit ring of the current port, then echoed on the console.
void SendBytes(const uint8_t* data, int16_t n);
void SendChar(char c);
