// Clock setting.
#include "timeset/clockset.h"

#include "config/settings.h"
#include "platform/bios.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/netware.h"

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

int32_t SecondOfDay(uint8_t hour, uint8_t minute, uint8_t second) {
    return (int32_t{hour} * 60 + minute) * 60 + second;
}

// A date's four bytes in one word, the last two given as a 16-bit pair: for
// DOS day, month and year; for the CMOS century, year, and month and day.
uint32_t PackDate(uint8_t first, uint8_t second, uint16_t rest) {
    return uint32_t{first} | uint32_t{second} << 8 | uint32_t{rest} << 16;
}

uint8_t FromBcd(uint8_t b) { return static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0F)); }

// Reads the DOS clock, or the CMOS clock; false when the BIOS reports the
// CMOS clock not running.
bool ReadBack(bool cmos, Reading* r) {
    if (!cmos) {
        DosTime t;
        DosGetTime(&t);
        DosDate d;
        DosGetDate(&d);
        r->date = PackDate(d.day, d.month, d.year);
        r->second = SecondOfDay(t.hour, t.minute, t.second);
        return true;
    }
    RtcBytes t;
    RtcBytes d;
    if (BiosGetRtcTime(&t) != 0 || BiosGetRtcDate(&d) != 0) return false;
    r->date = PackDate(d.b[0], d.b[1], static_cast<uint16_t>(d.b[3] << 8 | d.b[2]));
    r->second = SecondOfDay(FromBcd(t.b[0]), FromBcd(t.b[1]), FromBcd(t.b[2]));
    return true;
}

// A clock read back right after the setting took it when it shows the date
// set and from a second before (a tick count rounds to the nearest tick) to
// two seconds after the time set. Across midnight the dates differ by a
// day and are not compared.
bool Took(const Reading& set, bool cmos) {
    Reading read;
    if (!ReadBack(cmos, &read)) return false;
    int32_t d = read.second - set.second;
    bool sameDate = set.date == read.date;
    if (d > kSecondsPerDay / 2) {
        d -= kSecondsPerDay;
        sameDate = true;
    } else if (d < -kSecondsPerDay / 2) {
        d += kSecondsPerDay;
        sameDate = true;
    }
    return sameDate && static_cast<uint32_t>(d + 1) <= 3;
}

// What DOS's clock device computes from the time of day: seconds x
// 1193180 / 65536, rounded. 1193180 / 65536 is 18 + 13532 / 65536, which
// keeps the product within 32 bits.
uint32_t TicksAt(int32_t second) {
    uint32_t s = static_cast<uint32_t>(second);
    return s * 18 + ((s * 13532 + 32768) >> 16);
}

}  // namespace

uint8_t ToBcd(int16_t v) { return static_cast<uint8_t>((v / 10) * 16 + v % 10); }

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

int16_t SetClocks(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                  int16_t second) {
    DosTime oldTime;
    DosGetTime(&oldTime);
    DosTime newTime = {Low(hour), Low(minute), Low(second), 0};
    DosSetTime(&newTime);
    DosDate oldDate;
    DosGetDate(&oldDate);
    DosDate newDate = {Low(day), Low(month), static_cast<uint16_t>(year), 0};
    DosSetDate(&newDate);

    // A DOS may accept a time and not apply it (DOSBox's does): the tick
    // count it keeps its time in is then set directly.
    Reading want = {PackDate(newDate.day, newDate.month, newDate.year),
                    SecondOfDay(newTime.hour, newTime.minute, newTime.second)};
    bool dosTook = Took(want, false);
    if (!dosTook && newTime.hour < 24 && newTime.minute < 60 && newTime.second < 60) {
        BiosSetTickCount(TicksAt(want.second));
        dosTook = Took(want, false);
    }

    // The hour already holds any daylight saving hour: the CMOS keeps standard time.
    BiosSetRtcTime(ToBcd(hour), ToBcd(minute), ToBcd(second), 0);
    const uint8_t century = year >= 2000 ? 0x20 : 0x19;
    const uint8_t yearBcd = ToBcd(static_cast<int16_t>(year % 100));
    const uint8_t monthBcd = ToBcd(month);
    const uint8_t dayBcd = ToBcd(day);
    BiosSetRtcDate(century, yearBcd, monthBcd, dayBcd);
    want.date = PackDate(century, yearBcd, static_cast<uint16_t>(dayBcd << 8 | monthBcd));
    const bool cmosTook = Took(want, true);

    // Without the shell DOS would answer the request with AL = 00h, which
    // reads as done: the shell is asked for first. Any code but 00h (C6h:
    // no console operator rights) leaves the server's clock as it was.
    bool serverNotSet = false;
    if (gSettings.setServer) {
        serverNotSet = NetWareConnectionNumber() == 0 ||
                       SetServerClock(year, month, day, hour, minute, second) != 0;
    }

    ConPrintf("\nWas %02d/%02d/%02d %02d:%02d:%02d\n", oldDate.month, oldDate.day, oldDate.year,
              oldTime.hour, oldTime.minute, oldTime.second);
    ConPrintf("\nNow %02d/%02d/%02d %02d:%02d:%02d\n", month, day, year, hour, minute, second);
    if (!dosTook) ConPrintf("DOS clock not set\n");
    if (!cmosTook) ConPrintf("CMOS clock not set\n");
    if (serverNotSet) ConPrintf("Server clock not set\n");
    return 0;
}
