// The run sequence: open, dial, receive, set, and always hang up and close.
#include "app/runsequence.h"

#include "config/settings.h"
#include "modem/dialogue.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "serial/serialport.h"
#include "timeset/clockset.h"
#include "timeset/reception.h"

int16_t OpenComPort() {
    gCurrentPort = PortOpen(gSettings.portNumber, 5000, 5000);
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
    if (DialService() == 0) {
        if (ReceiveTimeMark(&t) == 0) {
            SetClocks(t.year, t.month, t.day, t.hour, t.minute, t.second);
            status = 0;
        } else {
            ConPrintf("\nNo time mark received\n");
        }
    }
    HangUpModem();
    CloseComPort();
    return status;
}
