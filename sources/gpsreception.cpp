// GPS time reception.
#include "sources/gpsreception.h"

#include "codes/nmea.h"
#include "config/localtime.h"
#include "config/settings.h"
#include "platform/crt.h"
#include "serial/serialport.h"
#include "sources/linereader.h"
#include "ticks/durations.h"
#include "ticks/ticks.h"

namespace {

// The line quiet this long ends a run of bytes: a character is a few ms at
// the receivers' rates. Only the sentences' own timing uses it.
constexpr int32_t kQuietTicks = 2;
// gpsd's window: a second's sentences may begin up to 1.1 s after its
// pulse (here a tick more: the "$" is stamped to the tick).
constexpr int32_t kWindowCycles = kTimerCyclesPerSecond * 11 / 10 + kTimerCyclesPerTick;
// Sentences naming one second this far apart (16 ticks, 0.88 s) came in two
// bursts: a receiver that named a second twice, as some do a leap second.
constexpr int32_t kRepeatCycles = 16 * kTimerCyclesPerTick;

// Spans between tick counts, across midnight too.
int32_t TicksApart(uint32_t from, uint32_t to) {
    return CyclesBetween(Instant{from, 0}, Instant{to, 0});
}

// The sentences that named one second, and the pulse before the first.
struct Second {
    UtcInstant utc;    // mjd -1 until a sentence dates it
    bool fix;          // a sentence stated a fix in it
    bool spoilt;       // one said there was none, or a date differed, or it came twice
    uint32_t namedAt;  // the tick of its first sentence's "$"
    Instant first;     // where the run of bytes with that sentence began
    uint16_t pulse;    // the pulse's count; 0 none
    Instant edge;      // its leading edge
};

// Whether the sentence `kind` (ParseNmeaSentence's) of `u` whose "$" came
// at tick `at` names the second `s` gathers; if so it is folded in. Out of
// line: the reception loop is inlined into ProgramMain.
HL_OUT_OF_LINE bool Fold(Second* s, int16_t kind, const UtcInstant& u, uint32_t at) {
    if (u.secondOfDay != s->utc.secondOfDay) return false;
    if (u.mjd >= 0) {
        if (s->utc.mjd >= 0 && s->utc.mjd != u.mjd) return false;
        s->utc.mjd = u.mjd;
    }
    if (kind != kNmeaClock) s->fix = true;
    if (TicksApart(s->namedAt, at) >= kRepeatCycles) s->spoilt = true;
    return true;
}

// The start of the second that a burst named: GpsOffset ms before the start
// bit of its first byte, which was read a character time (ten bits of
// divisor / 115,200 s) after it. The one place that says where a second
// began without the pulse.
Instant SecondBegan(Instant firstByte) {
    MoveInstant(&firstByte,
                -(gSettings.gpsOffset * kTimerCyclesPerMs + gCurrentPort->divisor * 104L));
    if (static_cast<int32_t>(firstByte.ticks) < 0) firstByte.ticks += kTicksPerDay;
    return firstByte;
}

// The second judged began a second or more ago, as the next one's sentence
// came: the one that runs now is handed on, named and begun a whole number
// of seconds on.
int16_t Handed(UtcInstant utc, Instant began, Sample* sample) {
    while (CyclesBetween(began, ReadInstant()) >= kTimerCyclesPerSecond) {
        MoveInstant(&began, kTimerCyclesPerSecond);
        UtcAddSeconds(&utc, 1);
    }
    if (!InCalendar(&utc, &gSettings.zone)) return kNoGpsTime;
    sample->utc = utc;
    sample->began = began;
    return kDone;
}
// The modem status line of the pulse, by its MSR bit (the settings' ppsLine:
// CTS, DSR or DCD).
const char* PulseLineName(uint8_t msrBit) {
    switch (msrBit) {
    case MSR_CTS: return "CTS";
    case MSR_DSR: return "DSR";
    default: return "DCD";
    }
}

// Sentences this many consecutive seconds without the pulse: it is not coming.
constexpr int16_t kPulseSeconds = 5;

}  // namespace

int16_t ReceiveGpsTime(Sample* sample) {
    char line[kLineBufferSize];
    int16_t length = 0;
    Second second = {};
    bool gathering = false;
    // A run of bytes: open from its first byte to a quiet line; where it
    // began, and whether a second was named in it yet.
    bool open = false, named = false;
    Instant runStart = {};
    uint32_t last = 0;
    // The pulse before the "$" of the sentence being read, and its tick.
    uint16_t pulseAtDollar = 0;
    Instant edgeAtDollar = {};
    uint32_t dollarAt = 0;
    uint16_t spent = 0;  // the pulse of the second judged last
    Instant lastEdge = {};
    bool lastPulsed = false;
    int16_t unpulsed = 0;
    const uint8_t pps = gSettings.ppsLine;
    LineSequence seq = {};
    TickDeadline deadline = TickDeadlineIn(static_cast<int32_t>(TicksInSeconds(gSettings.gpsWait)));
    while (!TickExpired(deadline)) {
        if (KeyPressed()) return kStoppedByKey;
        uint8_t c;
        // Stamped before the first byte comes: interrupts off for the stamp
        // while bytes stream in can lose one. At 115,200 bit/s (divisor 1) a
        // byte that came during it can too; there the tick counts instead.
        // Nor while the pulse's edge is due: it would be stamped late.
        const bool fine = gCurrentPort->divisor > 1;
        if (!open && fine && PortRxCount(gCurrentPort) == 0 &&
            (!pps || unpulsed || gCurrentPort->pulses != pulseAtDollar)) {
            runStart = ReadInstant();
        }
        if (!ReadByteEcho(&c)) {
            if (open && TicksSinceCount(last) >= kQuietTicks) open = false;
            continue;
        }
        last = gCurrentPort->rxTime;
        if (!open) {
            if (!fine) runStart = Instant{last, 0};
            open = true;
            named = false;
        }
        if (c == '$') {
            length = 0;
            pulseAtDollar = PortLastPulse(gCurrentPort, &edgeAtDollar);
            dollarAt = last;
        }
        // A longer line is cut, which its sentence does not survive.
        if (length < kLineBufferSize - 1) line[length++] = static_cast<char>(c);
        if (c != '\n') continue;
        line[length] = '\0';
        length = 0;
        UtcInstant u;
        const int16_t kind = ParseNmeaSentence(line, &u);
        if (kind == kNmeaNoFix) second.spoilt = true;
        if (kind < kNmeaFix || (gathering && Fold(&second, kind, u, dollarAt))) continue;
        // A sentence of the next second: the one gathered is judged, and
        // its pulse spent, only now that no more of its own can come.
        if (gathering) {
            const Second& s = second;
            spent = s.pulse ? s.pulse : spent;
            if (s.spoilt || !s.fix || s.utc.mjd < 0) {
                lastPulsed = false;
            } else {
                int32_t apart = CyclesBetween(lastEdge, s.edge) - kTimerCyclesPerSecond;
                bool paired = lastPulsed && s.pulse && apart <= kTimerCyclesPerMs &&
                              apart >= -kTimerCyclesPerMs;
                lastEdge = s.edge;
                lastPulsed = s.pulse != 0;
                if (NextInSequence(&seq, &s.utc)) {
                    Instant began = s.edge;
                    if (!paired && (!pps || ++unpulsed >= kPulseSeconds)) {
                        if (pps) ConPrintf("\nNo pulse on %s\n", PulseLineName(pps));
                        began = SecondBegan(s.first);
                        paired = true;
                    }
                    if (paired) return Handed(s.utc, began, sample);
                }
            }
        }
        // A second's pulse is the last one before its first sentence, new
        // and within the window of it.
        second.utc = u;
        second.fix = kind != kNmeaClock;
        second.spoilt = false;
        second.namedAt = dollarAt;
        second.first = named ? Instant{dollarAt, 0} : runStart;
        second.pulse = pulseAtDollar != spent &&
                               CyclesBetween(edgeAtDollar, Instant{dollarAt, 0}) <= kWindowCycles
                           ? pulseAtDollar
                           : 0;
        second.edge = edgeAtDollar;
        named = true;
        gathering = true;
    }
    return kNoGpsTime;
}
