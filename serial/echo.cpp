// The console echo of the line.
#include "serial/echo.h"

#include "platform/crt.h"

namespace {

// A zero or negative n prints nothing. 1Bh, 7Fh and FFh all become the placeholder.
void Echo(const uint8_t* bytes, int16_t n, char shownForCr) {
    while (n-- > 0) {
        uint8_t b = *bytes++;
        char c = static_cast<char>(b);
        if (b == '\r') {
            // Tested first, as CR would otherwise count as a control byte and be replaced.
            c = shownForCr;
        } else if (b != '\n' && (b < 0x20 || b > 0x7E)) {
            c = kEchoPlaceholder;
        }
        ConWrite(&c, 1);
    }
}

}  // namespace

void EchoReceived(const uint8_t* bytes, int16_t n) { Echo(bytes, n, '\r'); }

void EchoSent(const uint8_t* bytes, int16_t n) { Echo(bytes, n, '\n'); }
