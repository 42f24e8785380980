#pragma once
// The six time fields the program hands from reception to clock setting,
// as one value that tests can compare and print.
#include <stdint.h>

#include <ostream>

#include "codes/timeline.h"
#include "sources/reception.h"

struct Fields {
    int16_t year, month, day, hour, minute, second;
    bool operator==(const Fields& o) const {
        return year == o.year && month == o.month && day == o.day && hour == o.hour &&
               minute == o.minute && second == o.second;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Fields& f) {
    return os << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute << ":"
              << f.second;
}

// What outputs are poisoned with, to see that nothing was written.
const Fields kUntouched = {-7, -7, -7, -7, -7, -7};

// ReceiveTimeMark without the instant.
inline int16_t ReceiveMark(TimeFields* t) { return ReceiveTimeMark(t, nullptr); }

// Runs `receive` on a TimeFields that starts out poisoned, and gives what it
// left there.
template <class F>
int16_t IntoFields(Fields* out, F receive) {
    TimeFields t = {-7, -7, -7, -7, -7, -7};
    int16_t r = receive(&t);
    *out = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    return r;
}
