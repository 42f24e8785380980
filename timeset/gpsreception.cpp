// GPS time reception.
#include "timeset/gpsreception.h"

#include "config/settings.h"
#include "platform/crt.h"
#include "serial/serialport.h"
#include "ticks/runstatus.h"
#include "ticks/ticks.h"
#include "timeset/nmea.h"
#include "timeset/reception.h"

namespace {

// The line quiet this long ends a burst: a character is a few ms at the
// receivers' rates, and the bursts are hundreds of ms apart.
constexpr int32_t kQuietTicks = 2;

struct Burst {
    UtcInstant utc;
    bool dated;  // a sentence named its second
    bool spoilt;
};

// Out of line: inlined into the reception loop, which link-time
// optimisation inlines into ProgramMain, it cost 69 bytes of HORALINK.COM.
HL_OUT_OF_LINE void Fold(Burst* b, const char* line) {
    UtcInstant u;
    int16_t kind = ParseNmeaSentence(line, &u);
    if (kind == kNmeaNoFix) b->spoilt = true;
    if (kind != kNmeaInstant) return;
    if (b->dated && (u.mjd != b->utc.mjd || u.secondOfDay != b->utc.secondOfDay)) b->spoilt = true;
    b->utc = u;
    b->dated = true;
}

// The start of the second that a burst named: GpsOffset ms before the start
// bit of its first byte, which was read a character time (ten bits of
// divisor / 115,200 s) after it. The one place that says where a second
// began without the pulse.
Instant SecondBegan(Instant firstByte) {
    int32_t c = static_cast<int32_t>(firstByte.cycles) -
                (gSettings.gpsOffset * 1193L + gCurrentPort->divisor * 104L);
    firstByte.cycles = static_cast<uint16_t>(c);
    firstByte.ticks += static_cast<uint32_t>(c >> 16);
    if (static_cast<int32_t>(firstByte.ticks) < 0) firstByte.ticks += kTicksPerDay;
    return firstByte;
}

constexpr int32_t kSecondCycles = 1193180;
// Sentences this many consecutive seconds without the pulse: it is not coming.
constexpr int16_t kPulseSeconds = 5;

// Seconds in ticks, rounded (1,193,180 / 65,536 ticks a second).
int32_t SecondsInTicks(int32_t n) { return (n * 1193180L + 32768) >> 16; }

}  // namespace

int16_t ReceiveGpsTime(TimeFields* local, Instant* began) {
    char line[kLineBufferSize];
    int16_t length = 0;
    Burst burst;
    bool open = false;
    Instant first = {};  // just before the burst's first byte was read
    uint32_t last = 0;
    // The pulse's last edge before the burst's first byte, pulsed when new
    // and within 900 ms of it; and the same for the last burst used.
    Instant edge = {}, lastEdge = {};
    bool pulsed = false, lastPulsed = false;
    int16_t unpulsed = 0;
    uint16_t pulses = 0;  // the count at the last burst's start
    const uint8_t pps = gSettings.ppsLine;
    LineSequence seq = {};
    TickDeadline deadline = TickDeadlineIn(SecondsInTicks(gSettings.gpsWait));
    while (!TickExpired(deadline)) {
        if (KeyPressed()) return kStoppedByKey;
        uint8_t c;
        // Stamped before the first byte comes: interrupts off for the stamp
        // while bytes stream in can lose one. At 115,200 bit/s (divisor 1) a
        // byte that came during it can too; there the tick counts instead.
        // Nor while the pulse's edge is due: it would be stamped late.
        const bool fine = gCurrentPort->divisor > 1;
        if (!open && fine && PortRxCount(gCurrentPort) == 0 &&
            (!pps || unpulsed || gCurrentPort->pulses != pulses)) {
            first = ReadInstant();
        }
        if (ReadByteEcho(&c)) {
            last = gCurrentPort->rxTime;
            if (!open) {
                burst.dated = false;
                burst.spoilt = false;
                if (!fine) first = Instant{last, 0};
                uint16_t n = PortLastPulse(gCurrentPort, &edge);
                pulsed = n != pulses &&
                         static_cast<uint32_t>(CyclesBetween(edge, first)) < kSecondCycles * 9 / 10;
                pulses = n;
                open = true;
            }
            if (c == '$') length = 0;
            // A longer line is cut, which its sentence does not survive.
            if (length < kLineBufferSize - 1) line[length++] = static_cast<char>(c);
            if (c == '\n') {
                line[length] = '\0';
                Fold(&burst, line);
                length = 0;
            }
        } else if (open && TicksSinceCount(last) >= kQuietTicks) {
            open = false;
            if (burst.spoilt || !burst.dated) continue;
            int32_t apart = CyclesBetween(lastEdge, edge) - kSecondCycles;
            bool paired = lastPulsed && pulsed && apart <= 1193 && apart >= -1193;
            lastEdge = edge;
            lastPulsed = pulsed;
            if (!NextInSequence(&seq, &burst.utc)) continue;
            *began = edge;
            if (!paired) {
                if (pps && ++unpulsed < kPulseSeconds) continue;
                // Named by the line's MSR bit: CTS 10h, DSR 20h, DCD 80h.
                if (pps)
                    ConPrintf("\nNo pulse on %s\n",
                              &"CTS\0DSR\0\0\0\0\0\0\0\0\0DCD"[pps >> 3 & 0x1C]);
                *began = SecondBegan(first);
            }
            return UtcToLocal(&burst.utc, &gSettings.zone, local) ? kDone : kNoGpsTime;
        }
    }
    return kNoGpsTime;
}
