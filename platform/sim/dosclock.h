#pragma once
// The calendar and clock arithmetic of DOS: the time of day comes from the
// BIOS tick count, the date from a day counter that DOS moves on when it
// finds the BIOS midnight flag set.
#include <stdint.h>

namespace sim {

struct CalendarDate {
    uint16_t year;
    uint8_t month;
    uint8_t day;
};

struct ClockTime {
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t hundredths;
};

// 0 = Sunday.
int DayOfWeek(CalendarDate date);
CalendarDate NextDay(CalendarDate date);

// What DOS accepts in functions 2Dh and 2Bh.
bool DosTimeValid(const ClockTime& time);
bool DosDateValid(const CalendarDate& date);

// Tick count <-> time of day. Setting rounds up to the next tick, so that
// reading back gives at least the time that was set (at most one tick,
// about 5 hundredths, more).
// A count past the day reads as 23:59:59.99, or with `pastTheDay` as
// 24:00:00 and on (hours modulo 256, as a byte holds them).
ClockTime TimeFromTicks(uint32_t ticks, bool pastTheDay = false);
uint32_t TicksFromTime(const ClockTime& time);

}  // namespace sim
