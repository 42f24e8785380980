// The console echo of the line.
#include "serial/echo.h"

#include "platform/crt.h"

namespace {

void Echo(const uint8_t* bytes, int16_t n, char shownForCr) {
    for (int16_t i = 0; i < n; i++) {
        uint8_t b = bytes[i];
        char c = b == '\r' ? shownForCr
                 : b == '\n' || (b >= 0x20 && b < 0x7F) ? static_cast<char>(b)
                                                       : kEchoPlaceholder;
        ConWrite(&c, 1);
    }
}

}  // namespace

void EchoReceived(const uint8_t* bytes, int16_t n) { Echo(bytes, n, '\r'); }

void EchoSent(const uint8_t* bytes, int16_t n) { Echo(bytes, n, '\n'); }
