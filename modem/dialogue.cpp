// Response matching, dialling and hang-up.
#include "modem/dialogue.h"

#include "config/settings.h"
#include "modem/modemstatus.h"
#include "modem/modemstring.h"
#include "platform/crt.h"
#include "serial/echo.h"
#include "ticks/ticks.h"

// Dials through the current port and decides from the bytes that come back whether a connection
// was made. Stale input is drained first, then the dial string goes out, then replies collect in a
// small sliding window that is compared after each byte with the connect list and the failure
// list. Each list names its own delimiter in its first character. Hang-up sends its own string and
// waits for the transmitter.
int16_t MatchMsgList(const char* window, int16_t count, const char* list) {
    if (list == nullptr || list[0] == '\0' || count <= 0) return kMatchNone;
    const char delimiter = list[0];
    int16_t result = kMatchNone;
    const char* item = list + 1;
    while (*item != '\0') {
        int16_t length = 0;
        while (item[length] != '\0' && item[length] != delimiter) length++;
        // An item shorter than the window cannot match, and this test also keeps the comparison
        // below inside the item.
        if (length >= count && item[0] == window[0]) {
            int16_t same = 0;
            while (same < count && item[same] == window[same]) same++;
            if (same == count) {
                if (length == count) return kMatchWhole;
                // The scan goes on because a later item may match whole: with "/CONNECT
                // 12/CONNECT", window "CONNECT" only begins the first item but equals the second.
                result = kMatchBegins;
            }
        }
        item += length;
        if (*item == delimiter) item++;
    }
    return result;
}

int16_t ReadBytesEcho(SerialPort* port, uint8_t* buffer, int16_t n) {
    int16_t got = PortRead(port, buffer, n);
    EchoReceived(buffer, got);
    return got;
}

int16_t WaitForConnect(SerialPort* port) {
    const char* connectMsgs = gSettings.connectMsgs;
    const char* failMsgs = gSettings.failMsgs;
    char window[kWindowSize];
    int16_t count = 0;
    // Set once, so arriving bytes do not extend the limit.
    TickDeadline deadline = TickDeadlineIn(gSettings.connectTimeLimit);
    for (;;) {
        if (TickExpired(deadline)) {
            ConPrintf("\nConnection failed: TimeOut\n");
            return kConnectTimedOut;
        }
        if (KeyPressed()) return kStoppedByKey;
        if (ReadBytesEcho(port, reinterpret_cast<uint8_t*>(window + count), 1) == 0) continue;
        count++;
        int16_t c = MatchMsgList(window, count, connectMsgs);
        int16_t f = MatchMsgList(window, count, failMsgs);
        // Keep the window starting where some response could begin.
        while ((c == kMatchNone && f == kMatchNone && count > 0) || count > kWindowSize - 2) {
            // Drops the oldest byte and tries again: for an item "BUSY", input "BB" shrinks to
            // "B", which can still grow into a match. At most 40 bytes remain, leaving room for
            // the next byte or the NUL.
            for (int16_t i = 1; i < count; i++) window[i - 1] = window[i];
            count--;
            c = MatchMsgList(window, count, connectMsgs);
            f = MatchMsgList(window, count, failMsgs);
        }
        // Tested first, so an item in both lists counts as connected.
        if (c == kMatchWhole) {
            ConPrintf("\nConnected\n");
            return kDone;
        }
        if (f == kMatchWhole) {
            window[count] = '\0';
            ConPrintf("\nConnection failed: %s\n", window);
            return kFailAnswer;
        }
    }
}

int16_t DiscardLeftovers(SerialPort* port) {
    // Windows of kLeftoverQuiet ticks, until one passes without a byte.
    int16_t windows = kLeftoverLimit / kLeftoverQuiet;
    bool heard;
    do {
        heard = false;
        // Each window runs its full length even after a byte is heard; 20 / 4 allows five at most.
        TickDeadline quiet = TickDeadlineIn(kLeftoverQuiet);
        uint8_t byte;
        while (!TickExpired(quiet)) {
            if (KeyPressed()) return kStoppedByKey;
            if (PortRead(port, &byte, 1) != 0) heard = true;
        }
    } while (heard && --windows > 0);
    // Also reached when the last window still heard bytes.
    return kDone;
}

void StoppedByKey() {
    static const char kText[] = "\nStopped by a key\n";
    ConWrite(kText, sizeof kText - 1);
}

int16_t DialService() {
    ConPrintf("Dialing\n");
    int16_t r = DiscardLeftovers(gCurrentPort);
    if (r == kDone) r = SendModemString(gSettings.dialString, gSettings.charDelay);
    if (r != kDone) {
        // A failed check has said why; a key has not.
        if (r != kStoppedByKey) return kDialStringFailed;
        StoppedByKey();
        return kStoppedByKey;
    }
    r = WaitForConnect(gCurrentPort);
    ConPrintf("\n");
    if (r == kDone) {
        WaitTicks(kConnectSettle);  // a key only shortens this pause
        TickDeadline deadline = TickDeadlineIn(kCarrierDetectLimit);
        for (;;) {
            if (PortModemStatus(gCurrentPort) & MSR_DCD) break;
            if (TickExpired(deadline)) break;
        }
        // Read afresh, since the loop ends on either carrier or timeout.
        if (PortModemStatus(gCurrentPort) & MSR_DCD) {
            ConPrintf("Carrier Detect\n");
        } else {
            ConPrintf("\nTimeout waiting for Carrier Detect\n");
        }
        // Missing carrier is only reported; the connect answer decides the result.
        return kDone;
    }
    if (r == kStoppedByKey) {
        StoppedByKey();
        return kStoppedByKey;
    }
    // A failure answer and a timeout both end here.
    ConPrintf("\nNo Connection\n");
    return kNoConnection;
}

int16_t HangUpModem() {
    // The result is not used, so the wait below follows even a string cut short.
    SendModemString(gSettings.hangUp, gSettings.charDelay);
    // The UART must have taken the last command before the port closes; a
    // key ends the wait early.
    PortTxWait(gCurrentPort, 0, true);
    return 0;
}
