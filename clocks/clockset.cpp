// Clock setting.
#include "clocks/clockset.h"

#include "config/calendar.h"
#include "config/settings.h"
#include "platform/bios.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/hw/pic8259.h"
#include "platform/hw/pit8254.h"
#include "platform/hw/rtc146818.h"
#include "platform/netware.h"
#include "platform/ports.h"
#include "ticks/ticks.h"

namespace {

const uint8_t kShellRequest = 0xE3;
const uint8_t kSetServerDateTime = 0xCA;

uint8_t Low(int16_t v) { return static_cast<uint8_t>(v & 0xFF); }

const int32_t kSecondsPerDay = 86400;

// A clock as set or as read back: its date as four bytes in the clock's own
// form, and its second of the day.
struct Reading {
    uint32_t date;
    int32_t second;
};

// Out of line here and below: each is used in several places.
__attribute__((noinline)) int32_t SecondOfDay(uint8_t hour, uint8_t minute, uint8_t second) {
    return (int32_t{hour} * 60 + minute) * 60 + second;
}

// A date's four bytes in one word, in the order the clock gives them: for
// DOS day, month and year (16 bits); for the CMOS century, year, month and
// day. Compared only with a word taken the same way.
uint32_t DateWord(const void* bytes) {
    uint32_t w;
    __builtin_memcpy(&w, bytes, 4);
    return w;
}

__attribute__((noinline)) uint8_t FromBcd(uint8_t b) {
    return static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0F));
}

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

// Reads the DOS clock, or the CMOS clock; false when the BIOS reports the
// CMOS clock not running.
bool ReadBack(bool cmos, Reading* r) {
    if (!cmos) {
        DosTime t;
        DosGetTime(&t);
        DosDate d;
        DosGetDate(&d);
        r->date = DateWord(&d);
        r->second = SecondOfDay(t.hour, t.minute, t.second);
        return true;
    }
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

// A clock read back right after the setting took it when it shows the date
// set and from a second before (a tick count rounds to the nearest tick) to
// two seconds after the time set. Across midnight the dates differ by a
// day and are not compared.
bool Took(const Reading& set, bool cmos) {
    Reading read;
    if (!ReadBack(cmos, &read)) return false;
    const int32_t d = read.second - set.second + 1;
    // A second before to two after: on the same date, or a day's seconds
    // off either way across midnight.
    return (set.date == read.date && static_cast<uint32_t>(d) <= 3) ||
           static_cast<uint32_t>(d + kSecondsPerDay) <= 3 ||
           static_cast<uint32_t>(d - kSecondsPerDay) <= 3;
}

// What DOS's clock device computes from the time of day: seconds x
// 1193180 / 65536, rounded. 1193180 / 65536 is 18 + 13532 / 65536, which
// keeps the product within 32 bits.
uint32_t TicksAt(int32_t second) {
    uint32_t s = static_cast<uint32_t>(second);
    return s * 18 + ((s * 13532 + 32768) >> 16);
}

// ---- The clocks in phase.

const int32_t kCyclesPerSecond = 1193180;
const int32_t kHalfSecond = kCyclesPerSecond / 2;
const int32_t kMillisecond = 1193;

// Where the true time stands: the instant `at` lies `base` cycles after the
// start of the local second being set.
struct Anchor {
    Instant at;
    int32_t base;
};

Anchor gAnchor;

// A reading at least 2.5 ms into its tick: an IRQ0 that reaches the 8259
// that late after channel 0's edge (an emulator's) has been counted by
// then, where no reading just before the edge shows it missing (bounded).
Instant SettledInstant() {
    Instant i;
    for (uint16_t n = 0; n < 4000; n++) {
        i = ReadInstant();
        if (i.cycles >= 5 * kMillisecond / 2) break;
    }
    return i;
}

int32_t Since(const Instant& now) { return gAnchor.base + CyclesBetween(gAnchor.at, now); }
int32_t SinceSecond() { return Since(ReadInstant()); }

// Waits, interrupts on, until about a millisecond before `target` (cycles
// after the second began), then off to the target itself; returns with them
// off, so that the caller's write, `after` port accesses after the last
// reading's latch, lands on the target. A reading makes eight accesses (the
// timer word's two reads among them), five of them after its latch: one
// access is taken as an eighth of a reading's measured time. Readings stop
// before one would be late; single accesses make up the rest. Bounded by the
// tick count should the timer stop. Gives the cycles by which the write
// will land late: code that held the CPU (an interrupt handler, an SMI) can
// take it past the target.
int32_t WaitUntil(int32_t target, int32_t after) {
    const TickDeadline limit = TickDeadlineIn(40);
    int32_t now;
    while ((now = SinceSecond()) < target - kMillisecond && !TickExpired(limit)) {
    }
    InterruptsOff();
    for (uint16_t guard = 0; guard < 4000; guard++) {
        const int32_t last = now;
        now = Since(ReadInstantInterruptsOff());
        const int32_t step = now - last;
        // Eighths of a reading until the write should land.
        int32_t left = (target - now) * 8 - after * step;
        if (left < 8 * step) {
            if (left < 0) return -left / 8;
            for (; left > step / 2; left -= step) InByte(PIC_COMMAND);
            return 0;
        }
    }
    return 0;
}

// `from` a few seconds later, in `t`; as it is when `seconds` is below one.
// Every caller copies first: the copy is made here once.
void AddSeconds(TimeFields* t, const TimeFields* from, int16_t seconds) {
    *t = *from;
    for (; seconds > 0; seconds--) {
        if (++t->second < 60) continue;
        t->second = 0;
        if (++t->minute < 60) continue;
        t->minute = 0;
        if (++t->hour < 24) continue;
        t->hour = 0;
        int16_t length = kMonthLengths[t->month - 1];
        if (t->month == 2 && t->year % 4 == 0) length++;
        if (++t->day <= length) continue;
        t->day = 1;
        if (++t->month <= 12) continue;
        t->month = 1;
        t->year++;
    }
}

uint8_t PitStatus() {
    OutByte(PIT_CONTROL, PIT_SC_READBACK | PIT_RB_NO_COUNT | PIT_RB_COUNTER0);
    return InByte(PIT_COUNTER0);
}

// Channel 0's count now, its 0 as the 65536 it stands for.
uint32_t PitCount() {
    OutByte(PIT_CONTROL, PIT_SC_COUNTER0 | PIT_RW_LATCH);
    uint32_t count = InByte(PIT_COUNTER0);
    count |= uint32_t{InByte(PIT_COUNTER0)} << 8;
    return count == 0 ? 65536 : count;
}

// Channel 0 as the BIOS runs it: mode 3 or 2 (the rate generator), both
// bytes, binary, and a count of 65536; gives the control word that restarts
// it so, 0 when it does not run so. The count is found where the counter
// reloads, read with interrupts off: the count after the reload, plus what
// it ran down between the two readings before, less the count just before.
// Right to the readings' evenness, two input cycles: a count of 65532 to
// 65535 is taken for 65536.
uint8_t TimerAtBiosRate() {
    const uint8_t status = PitStatus();
    if ((status & (PIT_RW_MASK | PIT_BCD)) != PIT_RW_LSB_MSB || !(status & PIT_MODE2)) return 0;
    const TickDeadline limit = TickDeadlineIn(3);
    for (uint16_t n = 0; n < 40000 && !TickExpired(limit); n++) {
        // Interrupts on until the reload is near (under 1,024 counts).
        if (PitCount() >= 1024) continue;
        InterruptsOff();
        uint32_t before = PitCount();
        uint32_t last = PitCount();
        uint32_t now = PitCount();
        for (uint16_t guard = 0; now <= last && guard < 1000; guard++) {
            before = last;
            last = now;
            now = PitCount();
        }
        InterruptsOn();
        if (now <= last || before <= last) continue;
        const uint32_t count = now + (before - last) - last;
        const uint32_t slack = (status & PIT_MODE3 & ~PIT_MODE2) ? 4 : 2;
        if (count + slack < PIT_BIOS_PERIOD || count > PIT_BIOS_PERIOD + slack) return 0;
        return static_cast<uint8_t>(PIT_SC_COUNTER0 | PIT_RW_LSB_MSB | (status & PIT_MODE_MASK));
    }
    return 0;
}

// A tick of the day: its count and its edge, in cycles after the second
// `second` began.
struct DayTick {
    uint32_t ticks;
    int32_t edge;
};

// Where the second began: r cycles into tick q (1193180 / 65536 is 18 +
// 13532 / 65536, which keeps the products within 32 bits).
int32_t TickOfSecond(int32_t second) {
    uint32_t s = static_cast<uint32_t>(second);
    return static_cast<int32_t>(s * 18 + ((s * 13532) >> 16));
}
int32_t IntoTick(int32_t second) {
    return static_cast<int32_t>((static_cast<uint32_t>(second) * 13532) & 0xFFFF);
}

// The tick `since` cycles after the second began lies in, counted from the
// one the second began in: rounded down, also before it (an arithmetic
// shift).
int32_t TickAt(int32_t second, int32_t since) { return (IntoTick(second) + since) >> 16; }

// Tick k from the one the second began in. -1 before the day's start; 1
// past its end: the BIOS's day is 1,573,040 ticks, 2,560 cycles short of a
// true one, so the new day's edges lie that much later; 0 within the day.
int16_t TickOfDay(int32_t second, int32_t k, DayTick* t) {
    const int32_t n = TickOfSecond(second) + k;
    t->ticks = static_cast<uint32_t>(n);
    t->edge = k * 65536 - IntoTick(second);
    if (n < 0) return -1;
    if (t->ticks < kTicksPerDay) return 0;
    t->ticks -= kTicksPerDay;
    t->edge += 2560;
    return 1;
}

// The DOS date for the day after `local`'s.
void SetNextDosDate(const TimeFields* local, int32_t second) {
    TimeFields d;
    AddSeconds(&d, local, static_cast<int16_t>(86400 - second));
    DosDate date = {static_cast<uint8_t>(d.day), static_cast<uint8_t>(d.month),
                    static_cast<uint16_t>(d.year), 0};
    DosSetDate(&date);
}

// Restarts channel 0 in its mode at the true edge of a tick and sets the
// tick count for it: afterwards edge N falls N x 65536 cycles after
// midnight. A restart the wait found late is not made, and tried at the next
// edge. 1 when the count read back says it took; the anchor then holds the
// restart.
int16_t PhaseDosClock(const TimeFields* local, int32_t second, uint8_t control) {
    if (!control) return 0;
    for (int16_t tries = 0; tries < 3; tries++) {
        // The first whole tick at least two milliseconds ahead, and not
        // before the day's start (an instant set after the mark can lie
        // before it): the day's first tick then.
        int32_t k = TickAt(second, SinceSecond() + 2 * kMillisecond) + 1;
        if (k > 80) return 0;  // the mark is too old to trust the timer with
        DayTick t;
        int16_t day = TickOfDay(second, k, &t);
        if (day < 0) {
            k -= static_cast<int32_t>(t.ticks);
            day = TickOfDay(second, k, &t);
        }
        const bool nextDay = day > 0;
        // The reading's five accesses after its latch, and the three writes.
        if (WaitUntil(t.edge, 5 + 3) > kMillisecond / 4) {
            InterruptsOn();
            continue;
        }
        OutByte(PIT_CONTROL, control);
        OutByte(PIT_COUNTER0, 0);
        OutByte(PIT_COUNTER0, 0);
        // A timer edge waiting (the old count's, or the control word's rising
        // OUT) is served before the count is set: at once, or when code that
        // holds interrupts off lets it through, or when it reaches the 8259
        // late (an emulator's, up to 2.5 ms; bounded).
        InterruptsOn();
        for (uint16_t guard = 0; guard < 4000; guard++) {
            if (PitCount() > PIT_BIOS_PERIOD - 6000) continue;
            OutByte(PIC_COMMAND, PIC_OCW3 | PIC_OCW3_READ_IRR);
            if (!(InByte(PIC_COMMAND) & 1)) break;
        }
        if (nextDay) SetNextDosDate(local, second);
        BiosSetTickCount(t.ticks);
        InstantsRestart();
        gAnchor.at.ticks = t.ticks;
        gAnchor.at.cycles = 0;
        gAnchor.base = t.edge;
        Instant check = ReadInstant();
        return (PitStatus() & 0xF7) == (PIT_STATUS_OUT | (control & 0x37)) &&
               check.ticks == t.ticks && check.cycles < 8192;
    }
    return 0;
}

// The DOS clock without its phase: the tick count set right after an edge
// to the tick the true time is in there, rounded, so that it is within a
// tick of true time from then on. Not before the day's start: an instant
// set after the mark waits for it.
void SetDosToTheTick(const TimeFields* local, int32_t second) {
    uint32_t ticks = ReadTickCount();
    Instant at = ReadInstant();
    // Bounded should the timer have stopped (a one-shot mode): the count is
    // then set as the true time stands.
    for (uint16_t guard = 0; guard < 60000; guard++) {
        if (ReadTickCount() == ticks) continue;
        at = ReadInstant();
        ticks = at.ticks;
        at.cycles = 0;
        if (TickAt(second, Since(at) + 32768) + TickOfSecond(second) >= 0) break;
    }
    const int32_t since = Since(at);
    DayTick t;
    const int16_t day = TickOfDay(second, TickAt(second, since + 32768), &t);
    if (day < 0) return;
    if (day > 0) SetNextDosDate(local, second);
    BiosSetTickCount(t.ticks);
    InstantsRestart();
    // The count set stands for the instant it was set at.
    gAnchor.at.ticks = t.ticks;
    gAnchor.at.cycles = at.cycles;
    gAnchor.base = since;
}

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

// `t` as those registers hold it in the form register B states, the century
// that of the year `centuryOf`. Out of line: the phased release and the
// BIOS's setting share it.
__attribute__((noinline)) void RtcValues(const TimeFields* t, int16_t centuryOf, uint8_t b,
                                         uint8_t* out) {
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

// The MC146818's update at 32.768 kHz: UIP falls, and the new second can be
// read, 1,984 us after it begins.
const int32_t kRtcUpdate = RTC_UPDATE_US * kMillisecond / 1000;

// Writes `t` into a clock whose divider chain is held in reset, and lets it
// go so that its first update, half a second later, ends on the next true
// second: a reader (the BIOS waits for UIP to read clear) sees the new
// second then. Judged by UIP's fall against that second; a miss is tried
// once more with the update as long as this clock's was (a chipset's may be
// shorter). 1 when the clock kept what was written and the new second
// became readable within a quarter of a millisecond of the true one.
int16_t PhaseCmosClock(const TimeFields* local) {
    RtcBytes bios;
    if (BiosGetRtcDate(&bios) != 0) return 0;
    FindRtcNmi();
    const uint8_t regA = RtcRead(RTC_REG_A) & 0x7F;
    uint8_t regB = RtcRead(RTC_REG_B);
    if ((regA & RTC_A_DV_MASK) != RTC_A_DV_32K || RtcRead(RTC_REG_D) != RTC_D_VRT) return 0;
    int32_t update = kRtcUpdate;
    for (int16_t attempt = 0; attempt < 2; attempt++) {
        // The release, with 20 ms to write the registers first; the update
        // adds the second.
        int32_t k =
            (SinceSecond() + 20 * kMillisecond + kHalfSecond + update) / kCyclesPerSecond + 1;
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
        const uint8_t century = ToBcd(static_cast<int16_t>(shown.year / 100));
        if (bios.b[0] != century) {
            uint8_t d[7];
            RtcValues(&shown, shown.year, RTC_B_24H, d);
            BiosSetRtcDate(century, d[4], d[5], d[6]);
            bios.b[0] = century;
        }
        // UIP clear: at least 244 us before the next update (an update lasts
        // about 2 ms).
        WaitUip(0, 3);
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
            return 0;
        }
        WaitUntil(k * kCyclesPerSecond - kHalfSecond - update, 5 + 2);
        RtcPair(RTC_REG_A, regA);
        const int32_t released = Since(ReadInstantInterruptsOff());
        InterruptsOn();
        // The first update: UIP rises 244 us before it, half a second after
        // the release (looked for up to 1.2 s), and falls at its end.
        WaitUip(RTC_A_UIP, 22);
        WaitUip(0, 2);
        const int32_t fell = SinceSecond();
        const int32_t late = fell - k * kCyclesPerSecond;
        if (late >= -kMillisecond / 4 && late <= kMillisecond / 4) return 1;
        update = fell - released - kHalfSecond;
        // No fall where an update of this clock could end.
        if (update < 0 || update > 2 * kRtcUpdate) return 0;
    }
    return 0;
}

}  // namespace

uint8_t ToBcd(int16_t v) { return static_cast<uint8_t>(v + v / 10 * 6); }

uint8_t SetServerClock(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                       int16_t second) {
    const uint8_t request[9] = {
        7,
        0,  // length of what follows, little-endian
        kSetServerDateTime,
        // NetWare's year byte: 80-99 for 1980-1999, 00-79 for 2000-2079.
        Low(static_cast<int16_t>(year % 100)),
        Low(month),
        Low(day),
        Low(hour),
        Low(minute),
        Low(second),
    };
    uint8_t reply[2] = {0, 0};  // no reply data
    return NetWareShellRequest(kShellRequest, request, reply);
}

int16_t SetClocksAt(const TimeFields* local, Instant at) {
    const int16_t year = local->year;
    const int16_t month = local->month;
    const int16_t day = local->day;
    const int16_t hour = local->hour;
    const int16_t minute = local->minute;
    const int16_t second = local->second;
    const bool phased = at.ticks != 0xFFFFFFFF;

    DosTime oldTime;
    DosGetTime(&oldTime);
    DosTime newTime = {Low(hour), Low(minute), Low(second), 0};
    Instant before = phased ? SettledInstant() : ReadInstant();
    DosSetTime(&newTime);
    DosDate oldDate;
    DosGetDate(&oldDate);
    DosDate newDate = {Low(day), Low(month), static_cast<uint16_t>(year), 0};
    DosSetDate(&newDate);
    // DOS moved the tick count; channel 0 went on as it was, for less than
    // a period.
    InstantsRestart();
    Instant after = phased ? SettledInstant() : ReadInstant();
    uint8_t control = 0;
    if (phased) {
        // Instants finer than a tick only where channel 0 runs as the BIOS
        // runs it; else each is taken to its tick, and its middle.
        control = TimerAtBiosRate();
        SetInstantsFine(control != 0);
        if (!control) at.cycles = before.cycles = after.cycles = 32768;
        gAnchor.at = after;
        gAnchor.base =
            CyclesBetween(at, before) + static_cast<uint16_t>(after.cycles - before.cycles);
    }

    // A DOS may accept a time and not apply it (DOSBox's does): the tick
    // count it keeps its time in is then set directly.
    Reading want = {DateWord(&newDate), SecondOfDay(newTime.hour, newTime.minute, newTime.second)};
    const bool valid = newTime.hour < 24 && newTime.minute < 60 && newTime.second < 60;
    const bool phase = phased && valid;
    bool dosToTick = false;
    if (phase) {
        // Else to the tick, and read back as the second that runs then.
        dosToTick = !PhaseDosClock(local, want.second, control);
        if (dosToTick) {
            SetDosToTheTick(local, want.second);
            want.second += SinceSecond() / kCyclesPerSecond;
        }
    }
    bool dosTook = Took(want, false);
    if (!dosTook && valid) {
        BiosSetTickCount(TicksAt(want.second));
        dosTook = Took(want, false);
    }

    // The CMOS clock is set, and read back, at the second that runs now.
    bool cmosToSecond = false;
    // Without the timer's phase there is no instant to release the CMOS
    // clock at.
    const bool cmosPhased = phase && !dosToTick && PhaseCmosClock(local);
    // An instant set after the mark (a shift before it): the second set is
    // to begin first.
    const TickDeadline begun = TickDeadlineIn(20);
    for (uint16_t n = 0; phase && n < 60000 && SinceSecond() < 0 && !TickExpired(begun); n++) {
    }
    TimeFields now;
    AddSeconds(&now, local, static_cast<int16_t>(phase ? SinceSecond() / kCyclesPerSecond : 0));
    // The registers' BCD, 24-hour form is what the BIOS is given.
    uint8_t v[7];
    RtcValues(&now, now.year, RTC_B_24H, v);
    if (!cmosPhased) {
        cmosToSecond = phase;
        // The hour already holds any daylight saving hour: the CMOS keeps standard time.
        BiosSetRtcTime(v[2], v[1], v[0], 0);
        BiosSetRtcDate(v[3], v[4], v[5], v[6]);
    }
    want.date = DateWord(v + 3);
    want.second = SecondOfDay(Low(now.hour), Low(now.minute), Low(now.second));
    const bool cmosTook = Took(want, true);

    // Without the shell DOS would answer the request with AL = 00h, which
    // reads as done: the shell is asked for first. Any code but 00h (C6h:
    // no console operator rights) leaves the server's clock as it was. The
    // server gets the second that runs now, after the wait for the CMOS clock.
    bool serverNotSet = false;
    if (gSettings.setServer) {
        serverNotSet =
            NetWareConnectionNumber() == 0 ||
            SetServerClock(now.year, now.month, now.day, now.hour, now.minute, now.second) != 0;
    }

    ConPrintf("\nWas %02d/%02d/%02d %02d:%02d:%02d\n", oldDate.month, oldDate.day, oldDate.year,
              oldTime.hour, oldTime.minute, oldTime.second);
    ConPrintf("\nNow %02d/%02d/%02d %02d:%02d:%02d\n", month, day, year, hour, minute, second);
    if (!dosTook) {
        ConPrintf("DOS clock not set\n");
    } else if (dosToTick) {
        ConPrintf("DOS clock set to the tick\n");
    }
    if (!cmosTook) {
        ConPrintf("CMOS clock not set\n");
    } else if (cmosToSecond) {
        ConPrintf("CMOS clock set to the second\n");
    }
    if (serverNotSet) ConPrintf("Server clock not set\n");
    SetInstantsFine(1);
    return 0;
}

int16_t SetClocks(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                  int16_t second) {
    const TimeFields t = {year, month, day, hour, minute, second};
    const Instant none = {0xFFFFFFFF, 0};
    return SetClocksAt(&t, none);
}
