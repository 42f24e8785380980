#pragma once
// The six time fields the program hands from reception to clock setting,
// as one value that tests can compare and print.
#include <stdint.h>

#include <ostream>

#include "codes/timeline.h"
#include "config/localtime.h"
#include "config/settings.h"
#include "sources/reception.h"
#include "ticks/ticks.h"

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

// A reception's sample as the run takes it: its second in local time under
// the settings' zone, written only when the reception gives kDone.
template <class R>
int16_t AsLocal(TimeFields* t, R receive) {
    Sample sample;
    const int16_t r = receive(&sample);
    if (r == kDone) UtcToLocal(&sample.utc, &gSettings.zone, t);
    return r;
}

// ReceiveTimeMark's second in local time, without the instant.
inline int16_t ReceiveMark(TimeFields* t) { return AsLocal(t, ReceiveTimeMark); }

// Runs `receive` on a TimeFields that starts out poisoned, and gives what it
// left there.
template <class F>
int16_t IntoFields(Fields* out, F receive) {
    TimeFields t = {-7, -7, -7, -7, -7, -7};
    int16_t r = receive(&t);
    *out = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    return r;
}
