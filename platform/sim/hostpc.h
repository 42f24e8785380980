#pragma once
// The PC the host program runs on: what sits on its serial lines and what
// its clocks show when it starts.
#include "platform/sim/machine.h"

namespace sim {

// A Hayes modem on COM1 and one on COM2, each answered by the time service
// running from the host's UTC clock; a DOS clock a few minutes slow; the
// host's terminal as its keyboard. Called once, for the default machine.
void SetUpHostPc(Machine& machine);

}  // namespace sim
