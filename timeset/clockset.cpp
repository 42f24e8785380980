// Clock setting.
#include "timeset/clockset.h"

#include "config/parmfile.h"
#include "platform/bios.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/netware.h"

namespace {

const uint8_t kShellRequest = 0xE3;
const uint8_t kSetServerDateTime = 0xCA;

uint8_t Low(int16_t v) { return static_cast<uint8_t>(v & 0xFF); }

}  // namespace

uint8_t ToBcd(int16_t v) { return static_cast<uint8_t>((v / 10) * 16 + v % 10); }

uint8_t SetServerClock(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                       int16_t second) {
    const uint8_t request[9] = {
        7, 0,  // length of what follows, little-endian
        kSetServerDateTime,
        Low(static_cast<int16_t>(year - 1900)),
        Low(month), Low(day), Low(hour), Low(minute), Low(second),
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

    // The hour already holds any daylight saving hour: the CMOS keeps standard time.
    BiosSetRtcTime(ToBcd(hour), ToBcd(minute), ToBcd(second), 0);
    BiosSetRtcDate(year >= 2000 ? 0x20 : 0x19, ToBcd(static_cast<int16_t>(year % 100)),
                   ToBcd(month), ToBcd(day));

    const char* setServer = ParmValue("SetServer");
    if (setServer != nullptr && (setServer[0] == 'y' || setServer[0] == 'Y')) {
        uint8_t code = SetServerClock(year, month, day, hour, minute, second);
        if (code != 0) {
            ConPrintf("\nServer clock not set: completion code %02Xh\n", code);
        }
    }

    ConPrintf("\nWas %02d/%02d/%02d %02d:%02d:%02d\n", oldDate.month, oldDate.day, oldDate.year,
              oldTime.hour, oldTime.minute, oldTime.second);
    ConPrintf("\nNow %02d/%02d/%02d %02d:%02d:%02d\n", month, day, year, hour, minute, second);
    return 0;
}
