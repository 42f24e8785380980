#pragma once
// What the waits, the modem string sender, the dialogue and the reception
// return. 0 is done everywhere; the failures keep the values their callers
// and the tests have always seen, so that some share a number where they
// lead to the same handling.
#include <stdint.h>

// Done: the wait passed, the string went out, the call is up, the mark came.
const int16_t kDone = 0;

// A key (or a trapped break) was found waiting: the run is abandoned.
const int16_t kStoppedByKey = -2;
// DialService: the dial string did not go out whole (a \d or \c check
// failed, or the port does not respond; said where found). A key's value:
// the redial loop stops on both.
const int16_t kDialStringFailed = -2;

// PortTxWait: the transmitter's time ran out: the port does not respond.
const int16_t kPortSilent = -3;
// SendModemString: a \d or \c check failed (said where found).
const int16_t kCheckFailed = -3;
// DialService: a failure answer, or no answer in time.
const int16_t kNoConnection = -3;

// WaitForConnect: the modem answered with an item of FailMsgs.
const int16_t kFailAnswer = -1;
// WaitForConnect: no answer within the connect time limit.
const int16_t kConnectTimedOut = -4;

// ReadServiceLine: no whole line within the line limit or the buffer.
const int16_t kNoWholeLine = -4;
// ReceiveTimeMark: no trusted time mark came within the reception limit.
const int16_t kNoTimeMark = -1;
// ReceiveGpsTime: no two good seconds in a row within GpsWait, or the
// second lies outside the calendar.
const int16_t kNoGpsTime = -1;

// The redial loop ends on success and on these: dialling again would meet
// the same key or the same dial string.
inline bool EndsTheCalls(int16_t status) {
    return status == kDone || status == kStoppedByKey || status == kDialStringFailed;
}
