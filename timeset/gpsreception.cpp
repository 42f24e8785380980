// GPS time reception.
#include "timeset/gpsreception.h"

#include "config/settings.h"
#include "platform/crt.h"
#include "serial/serialport.h"
#include "ticks/runstatus.h"
#include "ticks/ticks.h"
#include "timeset/clockset.h"
#include "timeset/nmea.h"
#include "timeset/reception.h"

namespace {

// The line quiet this long ends a burst: a character is a few ms at the
// receivers' rates, and the bursts are hundreds of ms apart.
constexpr int32_t kQuietTicks = 2;

struct Burst {
    UtcInstant utc;
    int16_t dated;  // a sentence named its second
    int16_t spoilt;
};

// Out of line: inlined into the reception loop, which link-time
// optimisation inlines into ProgramMain, it cost 69 bytes of HORALINK.COM.
HL_OUT_OF_LINE void Fold(Burst* b, const char* line) {
    UtcInstant u;
    int16_t kind = ParseNmeaSentence(line, &u);
    if (kind == kNmeaNoFix) b->spoilt = 1;
    if (kind != kNmeaInstant) return;
    if (b->dated && (u.mjd != b->utc.mjd || u.secondOfDay != b->utc.secondOfDay)) b->spoilt = 1;
    b->utc = u;
    b->dated = 1;
}

int32_t TicksSince(uint32_t tick) {
    int32_t d = static_cast<int32_t>(ReadTickCount() - tick);
    return d < 0 ? d + static_cast<int32_t>(kTicksPerDay) : d;
}

// The start of the second that a burst named: GpsOffset ms before its
// first byte. The one place that says where a second began.
uint32_t SecondBegan(uint32_t firstByte) {
    int32_t t = static_cast<int32_t>(firstByte) - ((gSettings.gpsOffset * 1193L + 32768) >> 16);
    if (t < 0) t += static_cast<int32_t>(kTicksPerDay);
    return static_cast<uint32_t>(t);
}

// Seconds in ticks, rounded (1,193,180 / 65,536 ticks a second).
int32_t SecondsInTicks(int32_t n) { return (n * 1193180L + 32768) >> 16; }

}  // namespace

int16_t ReceiveGpsTime(GpsSecond* second) {
    char line[kLineBufferSize];
    int16_t length = 0;
    Burst burst;
    bool open = false;
    uint32_t first = 0;  // FIXME: the tick of the burst's first byte; an Instant
    uint32_t last = 0;
    LineSequence seq = {};
    TickDeadline deadline = TickDeadlineIn(SecondsInTicks(gSettings.gpsWait));
    while (!TickExpired(deadline)) {
        if (KeyPressed()) return kStoppedByKey;
        uint8_t c;
        if (ReadByteEcho(&c)) {
            last = gCurrentPort->rxTime;
            if (!open) {
                burst.dated = 0;
                burst.spoilt = 0;
                first = last;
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
        } else if (open && TicksSince(last) >= kQuietTicks) {
            open = false;
            if (!burst.spoilt && burst.dated && NextInSequence(&seq, &burst.utc)) {
                second->utc = burst.utc;
                second->began = SecondBegan(first);
                return kDone;
            }
        }
    }
    return kNoGpsTime;
}

int16_t SetClocksFromGps(const GpsSecond* second) {
    // FIXME: to the tick; with the timebase this is SetClocksAt(&local,
    // second->began) for the second itself.
    int32_t elapsed = TicksSince(second->began);
    int32_t n = 1;
    while (SecondsInTicks(n) <= elapsed) n++;
    // UtcToLocal carries seconds past the day's end into the date.
    UtcInstant utc = second->utc;
    utc.secondOfDay += n;
    TimeFields t;
    if (!UtcToLocal(&utc, &gSettings.zone, &t)) return kNoGpsTime;
    TickDeadline at = TickDeadlineIn(SecondsInTicks(n) - elapsed - 1);
    while (!TickExpired(at)) {
    }
    SetClocks(t.year, t.month, t.day, t.hour, t.minute, t.second);
    return kDone;
}
