#pragma once
// Access to the ring positions that the main code and the interrupt
// handler share. Every load and store goes through here so that the
// simulated PC can interrupt between any two of them.
#include <stdint.h>

#include "platform/ports.h"

inline uint8_t* LoadPosition(uint8_t* volatile const& position) {
    SharedAccessPoint();
    return position;
}

inline void StorePosition(uint8_t* volatile& position, uint8_t* value) {
    SharedAccessPoint();
    position = value;
}

// The count of a ring from its two positions.
inline int16_t RingCount(const uint8_t* in, const uint8_t* out, const uint8_t* start,
                         int16_t size) {
    int16_t count = static_cast<int16_t>((in - start) - (out - start));
    if (count < 0) count = static_cast<int16_t>(count + size);
    return count;
}
