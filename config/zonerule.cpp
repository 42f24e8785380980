// Zone values and the daylight saving rules of POSIX TZ.
#include "config/zonerule.h"

#include "config/calendar.h"
#include "platform/crt.h"

namespace {

constexpr int32_t kMinutesPerDay = 1440;
// The rules are evaluated from 1 January 1976, a leap year and a Thursday,
// four years before the calendar's day 0, so that the days just before 1980
// count too.
constexpr int16_t kFirstRuleYear = 1976;
constexpr int16_t kWeekdayOf1976 = 4;

// Minutes added to UTC.
constexpr int16_t kWestmost = -12 * 60;
constexpr int16_t kEastmost = 14 * 60;
constexpr int16_t kEastmostDaylight = 15 * 60;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The reader's place in the text, and whether anything failed to read on
// the way. No reader moves past the terminating NUL, so one check at the
// end covers the whole value. Only the start-up reads a zone.
HL_STARTUP_VAR const char* gAt;
HL_STARTUP_VAR bool gBad;

HL_STARTUP bool Next(char c) {
    if (*gAt != c) return false;
    gAt++;
    return true;
}

HL_STARTUP void SkipBlanks() {
    while (IsBlank(*gAt)) gAt++;
}

// One to `digits` digits, at most `most`. A digit more is left for the
// caller to refuse: M4.1.03 is no weekday 3.
HL_STARTUP int16_t Number(int16_t most, int16_t digits) {
    const char* first = gAt;
    int16_t v = 0;
    while (IsDigit(*gAt) && gAt - first < digits) v = static_cast<int16_t>(v * 10 + (*gAt++ - '0'));
    if (gAt == first || v > most) gBad = true;
    return v;
}

// [+|-]h[h][:mm[:ss]] in minutes; a change time may have three hour digits,
// up to 167:00. Seconds must be 00: the clocks take whole minutes of offset.
HL_STARTUP int16_t Clock(int16_t hourDigits) {
    bool west = *gAt == '-';
    if (west || *gAt == '+') gAt++;
    int16_t m = static_cast<int16_t>(Number(167, hourDigits) * 60);
    for (int16_t most = 59; most >= 0 && Next(':'); most -= 59) {
        const char* first = gAt;
        m = static_cast<int16_t>(m + Number(most, 2));
        if (gAt - first != 2) gBad = true;
    }
    if (m > 167 * 60) gBad = true;
    return west ? static_cast<int16_t>(-m) : m;
}

// Three or more letters, or <...> around three or more letters, digits,
// signs. The name itself is not kept.
HL_STARTUP void Name() {
    bool quoted = Next('<');
    const char* first = gAt;
    while (IsLetter(*gAt) || (quoted && (IsDigit(*gAt) || *gAt == '+' || *gAt == '-'))) gAt++;
    if (gAt - first < 3 || (quoted && !Next('>'))) gBad = true;
}

// Mm.w.d, Jn or n, then /time (2:00 when not given).
HL_STARTUP void Date(ZoneDate* date) {
    char form = *gAt == 'M' || *gAt == 'J' ? *gAt++ : 0;
    date->form = static_cast<uint8_t>(form);
    if (form == 'M') {
        date->month = static_cast<uint8_t>(Number(12, 2));
        if (!Next('.')) gBad = true;
        date->week = static_cast<uint8_t>(Number(5, 1));
        if (!Next('.') || date->month == 0 || date->week == 0) gBad = true;
        date->weekday = static_cast<uint8_t>(Number(6, 1));
    } else {
        date->day = Number(365, 3);
        if (form == 'J' && date->day == 0) gBad = true;
    }
    date->minute = Next('/') ? Clock(3) : 120;
}

// The dates of a rule that names none, as the C libraries take them.
HL_STARTUP_DATA const char kUsDates[] = ",M3.2.0,M11.1.0";

// The minute of the year, from its first midnight, at which `date` falls
// in a year whose 1 January is `weekday`.
int32_t TransitionIn(const ZoneDate* date, int16_t weekday, bool leap) {
    int16_t day = date->day;
    if (date->form == 'J' && (!leap || day < 60)) day--;
    if (date->form == 'M') {
        day = 0;
        int16_t m = date->month - 1;
        for (int16_t i = 0; i < m; i++) day = static_cast<int16_t>(day + MonthLength(i, leap));
        int16_t length = static_cast<int16_t>(MonthLength(m, leap));
        // The first such weekday of the month, then the week; a fifth that
        // the month does not have is the last.
        int16_t mday = static_cast<int16_t>(date->weekday - (weekday + day) % 7);
        if (mday < 0) mday += 7;
        mday = static_cast<int16_t>(mday + 7 * (date->week - 1));
        if (mday >= length) mday -= 7;
        day = static_cast<int16_t>(day + mday);
    }
    return int32_t{day} * kMinutesPerDay + date->minute;
}

}  // namespace

HL_STARTUP int16_t ZoneRead(const char* text, ZoneRule* zone) {
    gAt = text;
    gBad = false;
    SkipBlanks();
    int16_t form = kZoneHours;
    char c = *gAt;
    int16_t standard = 0;
    if (c == '+' || c == '-' || IsDigit(c)) {
        standard = Clock(2);
    } else if (c != '\0') {
        form = kZoneRule;
        const char* name = gAt;
        Name();
        // A bare UTC or GMT, as hosts and some DOS set-ups write it, is UTC
        // itself; any other name needs its offset. POSIX counts hours west
        // of Greenwich: the opposite sign.
        bool utc = gAt - name == 3 && (*gAt == '\0' || IsBlank(*gAt)) &&
                   ((name[0] == 'U' && name[1] == 'T' && name[2] == 'C') ||
                    (name[0] == 'G' && name[1] == 'M' && name[2] == 'T'));
        if (!utc) standard = static_cast<int16_t>(-Clock(2));
    }
    zone->standard = standard;
    zone->daylight = standard;
    if (form == kZoneRule && (IsLetter(*gAt) || *gAt == '<')) {
        Name();
        zone->daylight = static_cast<int16_t>(standard + 60);
        c = *gAt;
        if (c != ',' && c != '\0' && !IsBlank(c)) zone->daylight = static_cast<int16_t>(-Clock(2));
        // Without dates, the US rule, as the C libraries take it.
        const char* rest = gAt;
        if (*rest != ',') gAt = kUsDates;
        Next(',');
        Date(&zone->start);
        if (!Next(',')) gBad = true;
        Date(&zone->end);
        if (*rest != ',') gAt = rest;
    }
    SkipBlanks();
    if (gBad || *gAt != '\0' || standard < kWestmost || standard > kEastmost ||
        zone->daylight < kWestmost || zone->daylight > kEastmostDaylight) {
        return kZoneBad;
    }
    return form;
}

int16_t ZoneOffsetAt(const ZoneRule* zone, int32_t utcMinute) {
    int16_t standard = zone->standard;
    int16_t daylight = zone->daylight;
    if (daylight == standard) return standard;
    // The minute of the year in local standard time. Only that year's two
    // transitions count: one that its time of day moves into the next or
    // the last year (J365/25) is not seen from there, as in the C libraries.
    int32_t t = utcMinute + kDaysInFourYears * kMinutesPerDay + standard;
    int16_t weekday = kWeekdayOf1976;
    int16_t length;
    for (int16_t year = 0;; year++) {
        length = IsLeapYear(static_cast<int16_t>(kFirstRuleYear + year)) ? 366 : 365;
        if (t < int32_t{length} * kMinutesPerDay) break;
        t -= int32_t{length} * kMinutesPerDay;
        weekday = static_cast<int16_t>((weekday + length) % 7);
    }
    bool leap = length == 366;
    int32_t start = TransitionIn(&zone->start, weekday, leap);
    int32_t end = TransitionIn(&zone->end, weekday, leap) - (daylight - standard);
    // Southern rules start late in the year and end early in it.
    bool on = start < end ? t >= start && t < end : t >= start || t < end;
    return on ? daylight : standard;
}
