#pragma once
// The modem's statuses and timeouts, in one block. The failures keep the
// values their callers and the tests have always seen, so that some share a
// number where they lead to the same handling (kDone and kStoppedByKey are
// the waits', ticks/ticks.h).
#include <stdint.h>

#include "ticks/durations.h"

// DialService: the dial string did not go out whole (a \d or \c check
// failed, or the port does not respond; said where found). A key's value:
// the redial loop stops on both.
const int16_t kDialStringFailed = -2;
// SendModemString: a \d or \c check failed (said where found).
const int16_t kCheckFailed = -3;
// DialService: a failure answer, or no answer in time.
const int16_t kNoConnection = -3;
// WaitForConnect: the modem answered with an item of FailMsgs.
const int16_t kFailAnswer = -1;
// WaitForConnect: no answer within the connect time limit (its built-in
// value is kConnectTimeLimit, ticks/durations.h, the setting's default).
const int16_t kConnectTimedOut = -4;

// After CONNECT, a pause before carrier detect is looked at; a key only
// shortens it.
const int32_t kConnectSettle = TicksFromSeconds(1);
// Then how long carrier detect may take to come.
const int32_t kCarrierDetectLimit = TicksFromSeconds(2);
// What an earlier call left in the port is read away until the line has been
// quiet this long, for about kLeftoverLimit at most.
const int16_t kLeftoverQuiet = 4;
const int16_t kLeftoverLimit = 20;
