// Time mark reception.
#include "sources/reception.h"

#include "codes/nistcode.h"
#include "codes/timeline.h"
#include "config/localtime.h"
#include "config/settings.h"
#include "serial/echo.h"
#include "serial/serialport.h"
#include "ticks/ticks.h"

namespace {

// 1 when the byte just read at p may end a line in NIST's code at its OTM:
// "*" or "#" after "UTC(NIST) " (the ") " is tested here, the rest when
// the line is parsed).
int16_t IsNistOtm(const uint8_t* buffer, const uint8_t* p) {
    return (*p == '*' || *p == '#') && p - buffer >= 2 && p[-1] == ' ' && p[-2] == ')';
}

int16_t gOtmLate;   // bytes were waiting behind the last OTM read
Instant gMarkRead;  // when the last "*" or "#" was read

// A character's ten bits at the port's rate, in timer cycles (the UART's
// clock is 1,843,200 Hz, 16 to a bit): a classic marker's second begins with
// the asterisk's start bit, and the byte is read once its stop bit is in.
// (NIST's echo calibration already counts it.)
int32_t CharCycles() { return static_cast<int32_t>(gCurrentPort->divisor * 6629UL >> 6); }

// The advance an ACTS line states ("  5.0" to "999.9" ms), in timer cycles.
int32_t StatedAdvance(const uint8_t* line) {
    int32_t tenths = 0;
    for (const uint8_t* c = line + kActsAdvanceAt; c < line + kActsAdvanceAt + 5; c++) {
        if (*c >= '0' && *c <= '9') tenths = tenths * 10 + (*c - '0');
    }
    return tenths * 7637 >> 6;  // 119.33 cycles a tenth: 1 in 10,000 high
}

}  // namespace

int16_t ReadServiceLine(uint8_t* buffer, int16_t max) {
    TickDeadline deadline = TickDeadlineIn(kServiceLineLimit);
    uint8_t* p = buffer;
    while (max > 0 && !TickExpired(deadline)) {
        if (ReadByteEcho(p)) {
            // Stamped before anything else is done with it, the echo of an
            // OTM included.
            if (*p == '*' || *p == '#') gMarkRead = ReadInstant();
            max--;
            if (IsNistOtm(buffer, p)) {
                // Back to the service at once, which measures the line by it.
                gOtmLate = PortRxCount(gCurrentPort) != 0;
                PortWrite(gCurrentPort, p, 1);
                p[1] = '\0';
                return kOtmRead;
            }
            if (*p++ == '\n') break;
        }
    }
    *p = '\0';
    int16_t length = static_cast<int16_t>(p - buffer);
    if (length > 0 && buffer[length - 1] == '\n') return length;
    return kNoWholeLine;
}

int16_t ReceiveTimeMark(Sample* sample) { return ReceiveTimeMarks(sample, 1, nullptr); }

int16_t ReceiveTimeMarks(Sample* sample, int16_t seconds, MarkEstimate* estimate) {
    uint8_t line[kLineBufferSize];
    UtcInstant first = {};  // of the first "#" second taken
    Instant firstAt = {};
    int32_t apart = 0;  // the seconds from it to the last one taken
    int16_t taken = 0;
    LineSequence seq = {};
    TickDeadline deadline = TickDeadlineIn(kTimeMarkLimit);
    const TickDeadline nistDeadline = TickDeadlineIn(kNistLimit);
    const TickDeadline starFrom = TickDeadlineIn(kNistStarFrom);
    while (!TickExpired(deadline)) {
        int16_t n = ReadServiceLine(line, kLineBufferSize - 1);
        const char* text = reinterpret_cast<const char*>(line);
        UtcInstant utc;
        int16_t kind = kClassicLine;
        if (n == kOtmRead) {
            deadline = nistDeadline;
            kind = ParseNistLine(text, &utc);
        } else if (n <= 0 || !ParseTimeLineUtc(text, &utc)) {
            kind = kNistNone;
        }
        if (kind == kNistNone) continue;
        // One place for the rules every code shares, so that the program
        // holds them once.
        int16_t trusted = NextInSequence(&seq, &utc);
        if (kind == kNistDaytime) {
            // A daytime server sends its one line as soon as the call is up,
            // often while the dial still waits for carrier: the seconds since
            // its last byte came are added, rounded (a tick is 3600/65536 s).
            uint32_t ago = TicksSinceCount(gCurrentPort->rxTime);
            // Longer than the dial can have held it: the count was set in
            // between, and the line's age is unknown.
            if (ago > static_cast<uint32_t>(kLongestLineAge)) continue;
            UtcAddSeconds(&utc, static_cast<int32_t>((ago * 3600 + 32768) >> 16));
            trusted = 1;
            gMarkRead = ReadInstant();
        } else if (kind == kNistActs) {
            // An OTM with bytes behind it was not read on time.
            trusted = trusted && !gOtmLate && (line[kActsOtmAt] == '#' || TickExpired(starFrom));
        } else {
            // A byte already waiting means the marker cannot be on time for
            // this line (even if that byte is the asterisk): the line is not
            // used.
            if (ReadByteEcho(line)) continue;
            // The next line is read whatever the rules say: it is only tested
            // as the marker.
            trusted = ReadServiceLine(line, kLineBufferSize - 1) == 3 && line[0] == '*' && trusted;
            MoveInstant(&gMarkRead, -CharCycles());
        }
        if (!trusted) continue;
        // After the first, "#" seconds alone count, by their number.
        const int16_t hash = kind == kNistActs && line[kActsOtmAt] == '#';
        if (taken > 0 && !hash) continue;
        if (!InCalendar(&utc, &gSettings.zone)) continue;
        sample->utc = utc;
        if (taken == 0) {
            first = utc;
            firstAt = gMarkRead;
            sample->began = firstAt;
            if (seconds < 2 || !hash) return kDone;
            MarkEstimateStart(estimate);
        }
        apart = (utc.mjd - first.mjd) * kSecondsPerDay + (utc.secondOfDay - first.secondOfDay);
        MarkEstimateAdd(estimate, static_cast<int16_t>(apart), CyclesBetween(firstAt, gMarkRead),
                        StatedAdvance(line));
        if (++taken >= seconds) break;
    }
    if (taken == 0) return kNoTimeMark;
    // The last second taken, which the clocks can still be set to; its start
    // where the estimate puts it.
    MoveInstant(&sample->began, MarkEstimateOffset(estimate) + apart * kTimerCyclesPerSecond);
    return kDone;
}
