// Time mark reception.
#include "timeset/reception.h"

#include "serial/echo.h"
#include "serial/serialport.h"
#include "ticks/ticks.h"

// Takes bytes from the current port one at a time, echoes them and gathers them into lines under a
// tick deadline. A line that parses as UTC is compared with the one before, and its local time is
// returned only if it follows by one second and its marker comes next.
int16_t ReadByteEcho(uint8_t* buffer) {
    if (PortRead(gCurrentPort, buffer, 1) != 1) return 0;
    EchoReceived(buffer, 1);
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
    // A full buffer or an expired deadline leaves no line feed, so the partial line gives -4
    // though its bytes are consumed.
    if (length > 0 && buffer[length - 1] == '\n') return length;
    return -4;
}

int16_t NextInSequence(LineSequence* seq, const UtcInstant* utc) {
    UtcInstant next = seq->previous;
    // After second 86399 of day 50000 comes second 0 of day 50001.
    if (++next.secondOfDay == 86400) {
        next.secondOfDay = 0;
        next.mjd++;
    }
    int16_t follows =
        seq->started && next.mjd == utc->mjd && next.secondOfDay == utc->secondOfDay;
    // Stored even on a mismatch, so one corrupted line also fails the good line after it.
    seq->previous = *utc;
    seq->started = 1;
    return follows;
}

int16_t ReceiveTimeMark(TimeFields* local) {
    uint8_t line[kLineBufferSize];
    LineSequence seq = {};
    TickDeadline deadline = TickDeadlineIn(108);
    while (!TickExpired(deadline)) {
        if (ReadServiceLine(line, kLineBufferSize - 1) <= 0) continue;
        UtcInstant utc;
        if (!ParseTimeLineUtc(reinterpret_cast<const char*>(line), &utc)) continue;
        int16_t trusted = NextInSequence(&seq, &utc);
        // A byte already waiting means the marker cannot be on time for this
        // line (even if that byte is the asterisk): the line is not used.
        if (ReadByteEcho(line)) continue;
        // Read before `trusted` is tested, so an untrusted line's marker is consumed too.
        if (ReadServiceLine(line, kLineBufferSize - 1) == 3 && line[0] == '*' && trusted &&
            UtcToLocal(&utc, local)) {
            return 0;
        }
    }
    return -1;
}
