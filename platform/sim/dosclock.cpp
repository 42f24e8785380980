#include "platform/sim/dosclock.h"

#include "platform/sim/clock.h"
#include "timecode/serviceline.h"

namespace sim {

namespace {

constexpr uint64_t kHundredthsPerDay = 8640000;

// The civil calendar of the time service's side; none for a month out of
// range.
int DaysInMonth(int year, int month) {
    return month >= 1 && month <= 12 ? timeservice::DaysInMonth(year, month) : 0;
}

}  // namespace

int DayOfWeek(CalendarDate date) {
    // Zeller's congruence, shifted to 0 = Sunday.
    int y = date.year;
    int m = date.month;
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    int k = y % 100;
    int j = y / 100;
    int h = (date.day + 13 * (m + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;  // 0 = Saturday
    return (h + 6) % 7;
}

CalendarDate NextDay(CalendarDate date) {
    if (date.day < DaysInMonth(date.year, date.month)) {
        date.day++;
        return date;
    }
    date.day = 1;
    if (date.month < 12) {
        date.month++;
        return date;
    }
    date.month = 1;
    date.year++;
    return date;
}

bool DosTimeValid(const ClockTime& t) {
    return t.hour < 24 && t.minute < 60 && t.second < 60 && t.hundredths < 100;
}

bool DosDateValid(const CalendarDate& d) {
    return d.year >= 1980 && d.year <= 2099 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= DaysInMonth(d.year, d.month);
}

ClockTime TimeFromTicks(uint32_t ticks, bool pastTheDay) {
    uint64_t hs = static_cast<uint64_t>(ticks) * kCyclesPerTick * 100 / kCyclesPerSecond;
    if (hs >= kHundredthsPerDay && !pastTheDay) hs = kHundredthsPerDay - 1;
    ClockTime t;
    t.hundredths = static_cast<uint8_t>(hs % 100);
    uint64_t s = hs / 100;
    t.second = static_cast<uint8_t>(s % 60);
    t.minute = static_cast<uint8_t>(s / 60 % 60);
    t.hour = static_cast<uint8_t>(s / 3600 % 256);
    return t;
}

uint32_t TicksFromTime(const ClockTime& t) {
    uint64_t hs =
        ((static_cast<uint64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
    uint64_t perHs = kCyclesPerTick * 100;
    uint64_t ticks = (hs * kCyclesPerSecond + perHs - 1) / perHs;
    if (ticks >= kTicksPerDay) ticks = kTicksPerDay - 1;
    return static_cast<uint32_t>(ticks);
}

}  // namespace sim
