#pragma once
// The accuracy benchmark's line: the simulated PC's delayed line.
#include "platform/sim/delayedline.h"

namespace bench {

using DelayedService = sim::DelayedLine;

}  // namespace bench
