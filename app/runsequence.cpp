// The run sequence: open, dial, receive, set, and always hang up and close.
#include "app/runsequence.h"

#include "app/clockreport.h"

#include "clocks/clockset.h"
#include "config/settings.h"
#include "modem/dialogue.h"
#include "modem/modemstatus.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "serial/serialport.h"
#include "sources/gpsreception.h"
#include "sources/reception.h"
#include "ticks/durations.h"
#include "ticks/ticks.h"

namespace {

const int16_t kRingSize = 5000;  // bytes of each ring, receive and transmit

// Between a failed attempt and the next dial: longer than NIST asks
// between two calls of one of its daytime servers (four seconds).
const int32_t kRedialPause = TicksFromSeconds(5);

static_assert(kLongestLineAge == 2 * (kConnectSettle + kCarrierDetectLimit),
              "a daytime line's age: twice the dial's waits after CONNECT");

// The redial loop ends on success and on these: dialling again would meet
// the same key or the same dial string.
bool EndsTheCalls(int16_t status) {
    return status == kDone || status == kStoppedByKey || status == kDialStringFailed;
}

MarkEstimate gEstimate;  // kept off the stack, which the clock setting needs

}  // namespace

// The port record and its two rings, held from the open to the close, are
// all the program allocates. Read only by the start, which sizes the heap;
// kept in the image so that scripts/footprint finds the figure the start
// uses.
__attribute__((used))
HL_STARTUP_DATA const HeapNeed kHeapNeed = {3, sizeof(SerialPort) + 2 * kRingSize};

int16_t OpenComPort() {
    gCurrentPort = PortOpen(gSettings.portNumber, kRingSize, kRingSize);
    if (gCurrentPort == nullptr) {
        ConPrintf("\nCould not open com port");
        return kPortNotOpened;
    }
    // From here to the close a break request must not end the program with
    // the port's handler installed and its IRQ unmasked.
    BreakTrapInstall();
    gCurrentPort->ppsLine = gSettings.ppsLine;
    PortSetup(gCurrentPort, gSettings.speedCode, 8, 1, kParityNone);
    return kDone;
}

int16_t CloseComPort() {
    PortClose(gCurrentPort);
    gCurrentPort = nullptr;
    BreakTrapRemove();
    return kDone;
}

namespace {

// A GPS receiver needs no dialogue: DTR and RTS, which PortSetup raises,
// are all some of them take to run.
int RunGps() {
    Sample sample;
    int16_t r = ReceiveGpsTime(&sample);
    if (r == kDone && !SetClocksBy(sample)) r = kNoGpsTime;
    if (r == kStoppedByKey) {
        StoppedByKey();
    } else if (r != kDone) {
        ConPrintf("\nNo GPS time\n");
        PortShowLineErrors(gCurrentPort);
    }
    CloseComPort();
    return r == kDone ? 0 : 1;
}

}  // namespace

int RunSequence() {
    if (OpenComPort() != kDone) {
        ConPrintf("Could not initialize communications\n");
        return 1;
    }
    if (gSettings.gps) return RunGps();
    int status = 1;
    Sample sample;
    for (int16_t attempt = 1;; attempt++) {
        int16_t r = DialService();
        if (r == kDone) {
            r = ReceiveTimeMarks(&sample, kMarkSeconds, &gEstimate);
            if (r == kDone && !SetClocksBy(sample)) r = kNoTimeMark;
            if (r != kDone) {
                ConPrintf("\nNo time mark received\n");
                PortShowLineErrors(gCurrentPort);
            }
        }
        if (r == kDone) status = 0;
        HangUpModem();
        if (EndsTheCalls(r) || attempt > gSettings.redial) break;
        if (WaitTicks(kRedialPause) != kDone) {
            StoppedByKey();
            break;
        }
        // DialService discards what the modem said to this attempt.
        ConPrintf("\nRedialling %d\n", attempt + 1);
    }
    CloseComPort();
    return status;
}
