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
    int16_t year, month, day, hour, minute, second;
    if (DialService() == 0 &&
        ReceiveTimeMark(&year, &month, &day, &hour, &minute, &second) == 0) {
        SetClocks(year, month, day, hour, minute, second);
        status = 0;
    }
    HangUpModem();
    // Clocks set or not, a port that stopped responding is a failed run.
    if (gCurrentPort->txStalled) status = 1;
    CloseComPort();
    return status;
}
