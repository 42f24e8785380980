#pragma once
// Sending modem command strings: text mixed with pauses, control
// characters and checks of the modem's lines.
#include <stdint.h>

// kDone sent (or ended by an end escape), kStoppedByKey a key abandoned a
// wait, kCheckFailed a \d or \c check failed, kPortSilent the port does not
// respond (modem/modemstatus.h). Runs on the current port.
int16_t SendModemString(const char* text, int32_t charDelay);

// Into the transmit ring of the current port, then echoed on the console.
void SendBytes(const uint8_t* data, int16_t n);
void SendChar(char c);
