// The NetWare file server's clock.
#include "clocks/server.h"

#include "clocks/reading.h"
#include "platform/netware.h"

namespace {

const uint8_t kShellRequest = 0xE3;
const uint8_t kSetServerDateTime = 0xCA;

}  // namespace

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
