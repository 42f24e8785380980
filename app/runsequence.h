#pragma once
// The one pass from an open port to the exit status.
#include <stdint.h>

// 0 clocks set, 1 anything else.
int RunSequence();

// kDone, or kPortNotOpened when the port could not be opened (reported
// here).
const int16_t kPortNotOpened = -1;
int16_t OpenComPort();
int16_t CloseComPort();
