// The run sequence: open, dial, receive, set, and always hang up and close.
#include "app/runsequence.h"

#include "config/settings.h"
#include "modem/dialogue.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "serial/serialport.h"
#include "ticks/ticks.h"
#include "timeset/clockset.h"
#include "timeset/reception.h"

namespace {

const int16_t kRingSize = 5000;  // bytes of each ring, receive and transmit

// Between a failed attempt and the next dial: longer than NIST asks
// between two calls of one of its daytime servers (four seconds).
constexpr int32_t kRedialPause = 91;

}  // namespace

// The port record and its two rings, held from the open to the close, are
// all the program allocates.
const HeapNeed kHeapNeed = {3, sizeof(SerialPort) + 2 * kRingSize};

int16_t OpenComPort() {
    gCurrentPort = PortOpen(gSettings.portNumber, kRingSize, kRingSize);
    if (gCurrentPort == nullptr) {
        ConPrintf("\nCould not open com port");
        return -1;
    }
    // From here to the close a break request must not end the program with
    // the port's handler installed and its IRQ unmasked.
    BreakTrapInstall();
    PortSetup(gCurrentPort, BaudCode(1200), 8, 1, 0);
    return 0;
}

int16_t CloseComPort() {
    PortClose(gCurrentPort);
    gCurrentPort = nullptr;
    BreakTrapRemove();
    return 0;
}

int RunSequence() {
    if (OpenComPort() != 0) {
        ConPrintf("Could not initialize communications\n");
        return 1;
    }
    int status = 1;
    TimeFields t;
    Instant mark;
    for (int16_t attempt = 1;; attempt++) {
        int16_t r = DialService();
        if (r == 0) {
            r = ReceiveTimeMark(&t, &mark);
            if (r != 0) ConPrintf("\nNo time mark received\n");
        }
        if (r == 0) {
            SetClocksAt(&t, mark);
            status = 0;
        }
        HangUpModem();
        if (r == 0 || r == -2 || attempt > gSettings.redial) break;
        if (WaitTicks(kRedialPause) != 0) {
            StoppedByKey();
            break;
        }
        // DialService discards what the modem said to this attempt.
        ConPrintf("\nRedialling %d\n", attempt + 1);
    }
    CloseComPort();
    return status;
}
