#pragma once
// Recognising the modem's answers, dialling the service and hanging up.
#include <stdint.h>

#include "serial/serialport.h"

const int16_t kWindowSize = 42;  // 41 characters and a NUL

// 0: the first count characters of window are a whole item of list;
// 1: they begin some item and equal none; -1: they begin none (also for a
// null or empty list and a count of 0).
int16_t MatchMsgList(const char* window, int16_t count, const char* list);

// PortRead, then each byte read echoed on the console.
int16_t ReadBytesEcho(SerialPort* port, uint8_t* buffer, int16_t n);

// 0 connected, -1 a failure response, -2 a key, -4 the time limit.
int16_t WaitForConnect(SerialPort* port);

// What an earlier call left in the port (a modem keeps the NO CARRIER of its
// last hang-up until a program reads it) would be taken for this call's
// answer. Reads it away, unshown, until the line has been quiet for
// kLeftoverQuiet ticks, for about kLeftoverLimit at most. 0, or -2 when a
// key was found waiting first.
const int16_t kLeftoverQuiet = 4;
const int16_t kLeftoverLimit = 20;
int16_t DiscardLeftovers(SerialPort* port);

// Says that a key (or a break) abandoned the run.
void StoppedByKey();

// 0 connected, -2 abandoned by a key or a failed dial string, -3 no
// connection. Leftovers are discarded before the dial; a key is reported.
int16_t DialService();

int16_t HangUpModem();
