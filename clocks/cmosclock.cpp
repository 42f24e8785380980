// The CMOS clock.
#include "clocks/cmosclock.h"
#include "clocks/limits.h"

#include "platform/bios.h"
#include "platform/crt.h"
#include "platform/hw/rtc146818.h"
#include "platform/ports.h"
#include "ticks/ticks.h"

namespace {

// Bit 7 of every index write: the NMI mask as found. Port 70h is write-only
// on most chipsets, so the mask cannot be read there; where the port reads
// back the index the BIOS's clock routines leave (register D), its bit 7 is
// the mask as the BIOS keeps it. Elsewhere it is written clear, as the AT
// BIOS's routines leave it after every call, this program's among them.
uint8_t gRtcNmi;

// Right after a BIOS clock call.
void FindRtcNmi() {
    const uint8_t index = InByte(RTC_INDEX);
    gRtcNmi = (index & 0x7F) == RTC_REG_D ? static_cast<uint8_t>(index & 0x80) : 0;
}

// An index write and its data access (`value` below 0: a read) with
// interrupts off, as the caller holds them: a handler that selects a byte of
// its own in between would redirect the access.
uint8_t RtcPair(uint8_t index, int16_t value) {
    OutByte(RTC_INDEX, index | gRtcNmi);
    if (value < 0) return InByte(RTC_DATA);
    OutByte(RTC_DATA, static_cast<uint8_t>(value));
    return 0;
}

uint8_t RtcAccess(uint8_t index, int16_t value) {
    InterruptsOff();
    const uint8_t v = RtcPair(index, value);
    InterruptsOn();
    return v;
}

uint8_t RtcRead(uint8_t index) { return RtcAccess(index, -1); }

void RtcWrite(uint8_t index, uint8_t value) { RtcAccess(index, value); }

// A time or date register as a number, in the form register B states.
uint8_t RtcNumber(uint8_t v, uint8_t b) { return (b & RTC_B_DM) ? v : FromBcd(v); }

// Waits, up to `ticks`, for register A's UIP to read `uip` (RTC_A_UIP or 0).
void WaitUip(uint8_t uip, int32_t ticks) {
    const TickDeadline limit = TickDeadlineIn(ticks);
    while ((RtcRead(RTC_REG_A) & RTC_A_UIP) != uip && !TickExpired(limit)) {
    }
}

uint8_t RtcForm(int16_t v, uint8_t b) {
    return (b & RTC_B_DM) ? static_cast<uint8_t>(v) : ToBcd(v);
}

// The time and date registers in the order written, seconds first.
// The date's four as the BIOS reads them back; the century (the BIOS's byte)
// is not written to the clock.
const uint8_t kRtcFields[7] = {RTC_SECONDS, RTC_MINUTES, RTC_HOURS, RTC_CENTURY,
                               RTC_YEAR,    RTC_MONTH,   RTC_DAY};

// The MC146818's update at 32.768 kHz: UIP falls, and the new second can be
// read, 1,984 us after it begins.
const int32_t kRtcUpdate = RTC_UPDATE_US * kTimerCyclesPerMs / 1000;

}  // namespace

bool ReadCmosClock(Reading* r) {
    RtcBytes t;
    RtcBytes d;
    if (BiosGetRtcTime(&t) != 0 || BiosGetRtcDate(&d) != 0) return false;
    FindRtcNmi();
    // The BIOS gives the registers as the clock holds them, in the form
    // register B states; the century is the BIOS's own byte, in BCD.
    const uint8_t b = RtcRead(RTC_REG_B);
    for (int16_t i = 1; i < 4; i++) d.b[i] = ToBcd(RtcNumber(d.b[i], b));
    uint8_t hour = RtcNumber(t.b[0], b);
    if (!(b & RTC_B_24H)) {
        hour = static_cast<uint8_t>(RtcNumber(t.b[0] & 0x7F, b) % 12 +
                                    ((t.b[0] & RTC_HOUR_PM) ? 12 : 0));
    }
    r->date = DateWord(d.b);
    r->second = SecondOfDay(hour, RtcNumber(t.b[1], b), RtcNumber(t.b[2], b));
    return true;
}

HL_OUT_OF_LINE void RtcValues(const TimeFields* t, int16_t centuryOf, uint8_t b, uint8_t* out) {
    const int16_t v[7] = {t->second,
                          t->minute,
                          t->hour,
                          static_cast<int16_t>(centuryOf / 100),
                          static_cast<int16_t>(t->year % 100),
                          t->month,
                          t->day};
    for (int16_t i = 0; i < 7; i++) {
        int16_t x = v[i];
        uint8_t pm = 0;
        if (i == 2 && !(b & RTC_B_24H)) {
            if (x >= 12) pm = RTC_HOUR_PM;
            x = static_cast<int16_t>(x % 12 == 0 ? 12 : x % 12);
        }
        out[i] = static_cast<uint8_t>(RtcForm(x, b) | pm);
    }
}

bool PhaseCmosClock(const TimeFields* local, const Anchor& anchor) {
    RtcBytes bios;
    if (BiosGetRtcDate(&bios) != 0) return false;
    FindRtcNmi();
    const uint8_t regA = RtcRead(RTC_REG_A) & 0x7F;
    uint8_t regB = RtcRead(RTC_REG_B);
    if ((regA & RTC_A_DV_MASK) != RTC_A_DV_32K || RtcRead(RTC_REG_D) != RTC_D_VRT) return false;
    int32_t update = kRtcUpdate;
    for (int16_t attempt = 0; attempt < 2; attempt++) {
        // The release, with 20 ms to write the registers first; the update
        // adds the second.
        int32_t k = (SinceSecond(anchor) + 20 * kTimerCyclesPerMs + kHalfSecond + update) /
                        kTimerCyclesPerSecond +
                    1;
        TimeFields t;
        AddSeconds(&t, local, static_cast<int16_t>(k - 1));
        uint8_t v[7];
        // The chip counts no centuries: the byte is that of the second its
        // first update brings, and the BIOS's own (32h on the AT; the PS/2
        // keeps a checksum there): only its date service writes it, and only
        // when it holds another.
        TimeFields shown;
        AddSeconds(&shown, &t, 1);
        RtcValues(&t, shown.year, regB, v);
        // The date in the BIOS's form, its century first.
        uint8_t d[7];
        RtcValues(&shown, shown.year, RTC_B_24H, d);
        if (bios.b[0] != d[3]) {
            BiosSetRtcDate(d[3], d[4], d[5], d[6]);
            bios.b[0] = d[3];
        }
        // UIP clear: at least 244 us before the next update (an update lasts
        // about 2 ms).
        WaitUip(0, kUipClearLimit);
        RtcWrite(RTC_REG_A, static_cast<uint8_t>((regA & RTC_A_RS_MASK) | RTC_A_DV_RESET));
        RtcWrite(RTC_REG_B, regB | RTC_B_SET);
        for (int16_t i = 0; i < 7; i++) {
            if (kRtcFields[i] != RTC_CENTURY) RtcWrite(kRtcFields[i], v[i]);
        }
        // Standard time, as the BIOS is given it.
        regB &= static_cast<uint8_t>(~(RTC_B_SET | RTC_B_DSE));
        RtcWrite(RTC_REG_B, regB);
        // A clock that ignores the writes (DOSBox's) is given up at once.
        if (RtcRead(RTC_SECONDS) != v[0]) {
            RtcWrite(RTC_REG_A, regA);
            return false;
        }
        WaitUntil(anchor, k * kTimerCyclesPerSecond - kHalfSecond - update, 5 + 2);
        RtcPair(RTC_REG_A, regA);
        const int32_t released = Since(anchor, ReadInstantInterruptsOff());
        InterruptsOn();
        // The first update: UIP rises 244 us before it, half a second after
        // the release (looked for up to 1.2 s), and falls at its end.
        WaitUip(RTC_A_UIP, kUipRiseLimit);
        WaitUip(0, kUipFallLimit);
        const int32_t fell = SinceSecond(anchor);
        const int32_t late = fell - k * kTimerCyclesPerSecond;
        if (late >= -kTimerCyclesPerMs / 4 && late <= kTimerCyclesPerMs / 4) return true;
        update = fell - released - kHalfSecond;
        // No fall where an update of this clock could end.
        if (update < 0 || update > 2 * kRtcUpdate) return false;
    }
    return false;
}
