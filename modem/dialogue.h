#pragma once
// Recognising the modem's answers, dialling the service and hanging up.
#include <stdint.h>

#include "modem/modemstatus.h"
#include "serial/serialport.h"

const int16_t kWindowSize = 42;  // 41 characters and a NUL

// kMatchWhole: the first count characters of window are a whole item of
// list; kMatchBegins: they begin some item and equal none; kMatchNone: they
// begin none (also for a null or empty list and a count of 0).
const int16_t kMatchWhole = 0;
const int16_t kMatchBegins = 1;
const int16_t kMatchNone = -1;
int16_t MatchMsgList(const char* window, int16_t count, const char* list);

// PortRead, then each byte read echoed on the console.
int16_t ReadBytesEcho(SerialPort* port, uint8_t* buffer, int16_t n);

// kDone connected, kFailAnswer a failure response, kStoppedByKey a key,
// kConnectTimedOut no answer within the limit (modem/modemstatus.h).
int16_t WaitForConnect(SerialPort* port);

// What an earlier call left in the port (a modem keeps the NO CARRIER of its
// last hang-up until a program reads it) would be taken for this call's
// answer. Reads it away, unshown, until the line has been quiet for
// kLeftoverQuiet ticks, for about kLeftoverLimit at most (modem/modemstatus.h).
// kDone, or kStoppedByKey when a key was found waiting first.
int16_t DiscardLeftovers(SerialPort* port);

// Says that a key (or a break) abandoned the run.
void StoppedByKey();

// kDone connected, kStoppedByKey abandoned by a key, kDialStringFailed,
// kNoConnection (modem/modemstatus.h). Leftovers are discarded before the
// dial; a key is reported.
int16_t DialService();

int16_t HangUpModem();
