#pragma once
// Waits and deadlines in BIOS timer ticks. The timer runs at 1193180 / 65536
// = 18.2065 ticks a second. Each layer keeps its own waits with its code
// (modem/modemstatus.h, sources/limits.h, the serial driver's, the run's).
#include <stdint.h>

#include "ticks/timebase.h"

// Ticks a second in ten-thousandths: 18.2065.
const int32_t kTicksPerSecondE4 = 182065;

// Whole ticks in `seconds`, rounded down.
constexpr int32_t TicksFromSeconds(int32_t seconds) { return seconds * kTicksPerSecondE4 / 10000; }

// `seconds` in ticks, rounded, as DOS's clock device counts them. A second
// is kWholeTicks and kTickPart / 65536 ticks, which keeps the products
// within 32 bits up to 317,000 seconds.
const uint32_t kWholeTicks = kTimerCyclesPerSecond / kTimerCyclesPerTick;
const uint32_t kTickPart = kTimerCyclesPerSecond % kTimerCyclesPerTick;
constexpr uint32_t TicksInSeconds(uint32_t seconds) {
    return seconds * kWholeTicks + ((seconds * kTickPart + 32768) >> 16);
}

// Some limits were set as whole seconds of 18 ticks each (1% short).
const int32_t kWholeTicksPerSecond = 18;

// Dialling: about 30 seconds for the modem to answer the dial command. The
// ConnectTime setting's built-in value, which config/ reads here.
const int32_t kConnectTimeLimit = 30 * kWholeTicksPerSecond;
