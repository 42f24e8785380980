#pragma once
// The six time fields the program hands from reception to clock setting,
// as one value that tests can compare and print.
#include <stdint.h>

#include <ostream>

struct Fields {
    int16_t year, month, day, hour, minute, second;
    bool operator==(const Fields& o) const {
        return year == o.year && month == o.month && day == o.day && hour == o.hour &&
               minute == o.minute && second == o.second;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Fields& f) {
    return os << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute
              << ":" << f.second;
}

// What outputs are poisoned with, to see that nothing was written.
const Fields kUntouched = {-7, -7, -7, -7, -7, -7};
