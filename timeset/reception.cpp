// Time mark reception.
#include "timeset/reception.h"

#include "platform/crt.h"
#include "serial/serialport.h"
#include "ticks/ticks.h"
#include "timeset/timeline.h"

int16_t ReadByteEcho(uint8_t* buffer) {
    if (PortRead(gCurrentPort, buffer, 1) != 1) return 0;
    ConPrintf("%c", buffer[0]);
    return 1;
}

int16_t ReadServiceLine(uint8_t* buffer, int16_t max) {
    TickDeadline deadline = TickDeadlineIn(36);
    uint8_t* p = buffer;
    while (max > 0 && !TickExpired(deadline)) {
        if (ReadByteEcho(p)) {
            max--;
            if (*p++ == '\n') break;
        }
    }
    *p = '\0';
    int16_t length = static_cast<int16_t>(p - buffer);
    if (length > 0 && buffer[length - 1] == '\n') return length;
    return -4;
}

int16_t ReceiveTimeMark(int16_t* year, int16_t* month, int16_t* day, int16_t* hour,
                        int16_t* minute, int16_t* second) {
    uint8_t line[kLineBufferSize];
    TickDeadline deadline = TickDeadlineIn(108);
    while (!TickExpired(deadline)) {
        if (ReadServiceLine(line, kLineBufferSize - 1) <= 0) continue;
        if (!ParseTimeLine(reinterpret_cast<const char*>(line), year, month, day, hour, minute,
                           second)) {
            continue;
        }
        // A byte already waiting means the marker cannot be on time for this
        // line (even if that byte is the asterisk): the line is not used.
        if (ReadByteEcho(line)) continue;
        if (ReadServiceLine(line, kLineBufferSize - 1) == 3 && line[0] == '*') return 0;
    }
    return -1;
}
