#pragma once
// The one pass from an open port to the exit status.
#include <stdint.h>

// 0 clocks set, 1 anything else.
int RunSequence();

// 0, or -1 when the port could not be opened (reported here).
int16_t OpenComPort();
int16_t CloseComPort();
