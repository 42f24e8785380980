#pragma once
// Every wait and deadline of the program, in BIOS timer ticks. The timer
// runs at 1193180 / 65536 = 18.2065 ticks a second.
#include <stdint.h>

// Ticks a second in ten-thousandths: 18.2065.
const int32_t kTicksPerSecondE4 = 182065;

// Whole ticks in `seconds`, rounded down.
constexpr int32_t TicksFromSeconds(int32_t seconds) { return seconds * kTicksPerSecondE4 / 10000; }

// Some limits were set as whole seconds of 18 ticks each (1% short).
const int32_t kWholeTicksPerSecond = 18;

// Dialling: about 30 seconds for the modem to answer the dial command.
const int32_t kConnectTimeLimit = 30 * kWholeTicksPerSecond;
// After CONNECT, a pause before carrier detect is looked at; a key only
// shortens it.
const int32_t kConnectSettle = TicksFromSeconds(1);
// Then how long carrier detect may take to come.
const int32_t kCarrierDetectLimit = TicksFromSeconds(2);
// What an earlier call left in the port is read away until the line has been
// quiet this long, for about kLeftoverLimit at most.
const int16_t kLeftoverQuiet = 4;
const int16_t kLeftoverLimit = 20;
// Between a failed attempt and the next dial: longer than NIST asks
// between two calls of one of its daytime servers (four seconds).
const int32_t kRedialPause = TicksFromSeconds(5);

// A whole service line must come within this.
const int32_t kServiceLineLimit = TicksFromSeconds(2);
// Reception: the limit for a trusted mark, until a line in NIST's code
// extends it to kNistLimit.
const int32_t kTimeMarkLimit = 6 * kWholeTicksPerSecond;
// The reception limit once a line in NIST's code has come: ACTS sends a
// header of about two seconds, needs three echoed OTMs to measure the line
// and then marks with "#"; 20 seconds leave room for that and for a few bad
// lines. A "*" mark is taken only in the limit's last two seconds, so that
// without a working echo the last good "*" mark counts.
const int32_t kNistLimit = TicksFromSeconds(20);
const int32_t kNistStarFrom = kNistLimit - TicksFromSeconds(2);
// A daytime line waits in the port at most through the dial's pause and
// carrier wait after CONNECT: twice that is no real age (the count was set).
const int32_t kLongestLineAge = 2 * (kConnectSettle + kCarrierDetectLimit);

// The serial driver: beyond the line time a transmitter wait allows this
// margin: an interrupt that comes at all comes long before.
const int32_t kTxMarginTicks = TicksFromSeconds(1);
