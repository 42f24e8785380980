#pragma once
// What a test sees of the battery-backed clock's setting: the time and date
// last written to it, through the BIOS (int 1Ah, 03h and 05h: the BCD bytes
// exactly as given, valid or not) or to its registers (turned into the
// BIOS's BCD 24-hour form). The clock itself, which ticks, is the machine's
// Rtc146818; int 1Ah 02h and 04h read it.
#include <stdint.h>

namespace sim {

struct CmosClock {
    struct Bytes {
        uint8_t ch, cl, dh, dl;
    };
    Bytes time{0x00, 0x00, 0x00, 0x00};  // hour, minute, second, daylight flag
    Bytes date{0x19, 0x95, 0x01, 0x01};  // century, year, month, day
    int timeSets = 0;                    // calls of function 03h
    int dateSets = 0;                    // calls of function 05h
    // A BIOS that takes 03h and 05h without setting anything, and a clock
    // that takes no write to its time, date or divider (DOSBox's).
    bool ignoresSets = false;
    // A clock that does not run: 02h and 04h report it with carry set.
    bool stopped = false;
    // The CMOS byte the BIOS keeps the century in: 32h on the AT, 37h on
    // the PS/2, whose 32h and 33h hold the extended CMOS's checksum.
    uint8_t centuryAt = 0x32;
    // A BIOS whose clock routines leave the NMI bit as they found it (on a
    // chipset whose port 70h reads back); the AT BIOS's leave it clear.
    bool keepsNmi = false;
};

}  // namespace sim
