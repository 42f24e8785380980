// NIST's time code.
#include "codes/nistcode.h"

#include "codes/template.h"
#include "config/calendar.h"

namespace {

// MatchTemplate's forms: the date in slots 1 to 3, the time in 4 to 6, the
// leap-second warning in 7; daytime's health digit in slot 0. msADV is one
// number, right-aligned in three places before its point: blanks, then
// digits ("  5.0", " 45.0", "045.0", "999.9").
constexpr char kActsTemplate[] = "JJJJJ 11-22-33 44:55:66 ## 7 ~.# __#.# UTC(NIST) O";
const char kDaytimeTemplate[] = "JJJJJ 11-22-33 44:55:66 ## 7 0 __#.# UTC(NIST) O";

}  // namespace

int16_t ParseNistLine(const char* line, UtcInstant* utc) {
    int16_t slot[kTemplateSlots];
    int32_t mjd;
    int16_t kind = kNistActs;
    if (!MatchTemplate(kActsTemplate, line, slot, &mjd)) {
        kind = kNistDaytime;
        if (!MatchTemplate(kDaytimeTemplate, line, slot, &mjd) || slot[0] != 0) return kNistNone;
    }
    int32_t dayNumber = mjd - kMjdDayZero;
    if (dayNumber < 0 || dayNumber > kLastDay || slot[4] > 23 || slot[5] > 59 || slot[6] > 59 ||
        slot[7] > 2) {
        return kNistNone;
    }
    int16_t year, month, day;
    DayToDate(static_cast<int16_t>(dayNumber), &month, &day, &year);
    if (year % 100 != slot[1] || month != slot[2] || day != slot[3]) return kNistNone;
    utc->mjd = mjd;
    utc->secondOfDay = SecondOfDay(slot[4], slot[5], slot[6]);
    return kind;
}

static_assert(sizeof kActsTemplate - 2 == kActsOtmAt, "the OTM ends an ACTS line");
static_assert(kActsTemplate[kActsAdvanceAt] == '_' && kActsTemplate[kActsAdvanceAt + 4] == '#',
              "msADV's places in an ACTS line");
