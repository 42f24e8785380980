// What the receptions share.
#include "sources/linereader.h"

#include "serial/echo.h"
#include "serial/serialport.h"

int16_t ReadByteEcho(uint8_t* buffer) {
    if (PortRead(gCurrentPort, buffer, 1) != 1) return 0;
    EchoReceived(buffer, 1);
    return 1;
}
