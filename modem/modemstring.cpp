// The modem command string language.
#include "modem/modemstring.h"

#include "modem/modemstatus.h"

#include "platform/crt.h"
#include "serial/echo.h"
#include "serial/serialport.h"
#include "ticks/ticks.h"

// Out of line: link-time optimisation would copy it into each caller, and
// the call is smaller on the real PC.
HL_OUT_OF_LINE void SendBytes(const uint8_t* data, int16_t n) {
    PortWrite(gCurrentPort, data, n);
    EchoSent(data, n);
}

// Inlined: the copies are smaller than the calls.
HL_INLINED void SendChar(char c) {
    uint8_t byte = static_cast<uint8_t>(c);
    SendBytes(&byte, 1);
}

int16_t SendModemString(const char* text, int32_t charDelay) {
    // Trailing blanks are no part of the string.
    uint16_t remaining = TextLength(text);
    while (remaining > 0 && text[remaining - 1] == ' ') remaining--;

    const char* p = text;
    while (remaining > 0) {
        // Let the UART take everything written before, so that each element
        // is paced from the previous one leaving the ring.
        int16_t drained = PortTxWait(gCurrentPort, 0, true);
        if (drained != kDone) return drained;
        if (WaitTicks(charDelay) == kStoppedByKey) return kStoppedByKey;

        if (*p != '\\') {
            SendChar(*p);
            p++;
            remaining--;
            continue;
        }
        p++;
        remaining--;
        char c = *p;
        char mapped = c == 'r' ? '\r' : c == 'n' ? '\n' : c == 'b' ? ' ' : c;
        if (mapped == ' ' || mapped == '\0') return kDone;
        if (mapped >= '0' && mapped <= '9') {
            int32_t step = charDelay != 0 ? charDelay : 1;
            if (WaitTicks((mapped - '0') * step) == kStoppedByKey) return kStoppedByKey;
        } else if (mapped == 'd') {
            if ((PortModemStatus(gCurrentPort) & MSR_DSR) == 0) {
                ConPrintf("\nDataset Ready not asserted\n");
                return kCheckFailed;
            }
        } else if (mapped == 'c') {
            if (PortRxCount(gCurrentPort) == 0) {
                ConPrintf("\nNo chars received\n");
                return kCheckFailed;
            }
        } else {
            SendChar(mapped);
        }
        p++;
        remaining--;
    }
    return kDone;
}
