#pragma once
// The battery-backed real-time clock as the BIOS sets and reads it (int 1Ah,
// 02h to 05h): it keeps the BCD register bytes exactly as given, valid or
// not. It does not tick: reading gives what was last set.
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
    // A BIOS that takes 03h and 05h without setting anything (DOSBox's).
    bool ignoresSets = false;
    // A clock that does not run: 02h and 04h report it with carry set.
    bool stopped = false;
};

}  // namespace sim
