#pragma once
// The simulated PC's time base: virtual time counts PIT input cycles.
#include <stdint.h>

#include "platform/hw/biosdata.h"

namespace sim {

constexpr uint64_t kCyclesPerSecond = 1193180;
constexpr uint64_t kCyclesPerTick = 65536;  // one timer interrupt

// Virtual time of one platform call (about 10 microseconds).
constexpr uint64_t kCallCycles = 12;

constexpr uint64_t MillisecondsToCycles(uint64_t ms) { return ms * kCyclesPerSecond / 1000; }

}  // namespace sim
