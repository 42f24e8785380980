#pragma once
// What the benchmarks share: the test kit's whole PC (tests/support/testpc.h),
// the delaying line they put in front of its service
// (platform/sim/delayedline.h), and the unit they report in.
#include "platform/sim/clock.h"
#include "platform/sim/delayedline.h"
#include "tests/support/testpc.h"

namespace bench {

inline double CyclesToMs(double cycles) { return cycles * 1000.0 / sim::kCyclesPerSecond; }

}  // namespace bench
