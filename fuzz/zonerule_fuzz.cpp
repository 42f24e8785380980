// Any text of up to 61 characters (what the TimeZone buffer holds) to the
// zone reader. The text lies in a heap block of its exact size, so a read
// past its NUL is caught. Acceptance and every field read must be what a
// regular-expression reading of the same forms gives. An accepted zone must
// give one of its two offsets, both in range, at every transition (and next
// to it) of every year from 1980 to the calendar's end; away from the ends
// of the years, that offset must be the one a reference gives that places
// each year's transitions on the civil calendar and takes the latest one
// before the instant.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "config/zonerule.h"
#include "fuzz/check.h"
#include "fuzz/zoneref.h"

namespace {

using namespace fuzz;

bool SameDate(const ZoneDate& a, const RefDate& b) {
    if (a.form != b.form || a.minute != b.minute) return false;
    if (b.form == 'M') return a.month == b.month && a.week == b.week && a.weekday == b.weekday;
    return a.day == b.day;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t n = size > 61 ? 61 : size;
    std::string text(reinterpret_cast<const char*>(data), n);
    text = text.substr(0, text.find('\0'));
    std::unique_ptr<char[]> exact(new char[text.size() + 1]);
    memcpy(exact.get(), text.c_str(), text.size() + 1);

    ZoneRule zone;
    int16_t form = ZoneRead(exact.get(), &zone);
    FUZZ_CHECK(strcmp(exact.get(), text.c_str()) == 0, "ZoneRead changed its text");
    RefZone ref;
    bool taken = RefRead(text, &ref);
    FUZZ_CHECK(form == kZoneBad || form == kZoneHours || form == kZoneRule, "ZoneRead returned %d",
               form);
    FUZZ_CHECK((form != kZoneBad) == taken, "%s: ZoneRead gave %d, the reference %s",
               fuzz::Quoted(text).c_str(), form, taken ? "takes it" : "refuses it");
    if (!taken) return 0;
    FUZZ_CHECK((form == kZoneRule) == ref.rule, "%s: read as form %d", fuzz::Quoted(text).c_str(),
               form);
    FUZZ_CHECK(zone.standard == ref.standard && zone.daylight == ref.daylight,
               "%s: offsets %d and %d, expected %d and %d", fuzz::Quoted(text).c_str(),
               zone.standard, zone.daylight, ref.standard, ref.daylight);
    if (zone.daylight == zone.standard) {
        for (int64_t m : {int64_t{0}, kLastMinute / 2, kLastMinute}) {
            FUZZ_CHECK(ZoneOffsetAt(&zone, static_cast<int32_t>(m)) == zone.standard,
                       "%s: offset changes", fuzz::Quoted(text).c_str());
        }
        return 0;
    }
    FUZZ_CHECK(SameDate(zone.start, ref.start) && SameDate(zone.end, ref.end),
               "%s: dates read wrongly", fuzz::Quoted(text).c_str());

    bool compare = PosixTimes(ref);
    std::vector<Transition> all = RefTransitions(ref, 1979, 2070);
    // Whether daylight time starts before it ends, year by year. Where that
    // changes from one year to the next (J300 and 300 cross in leap years),
    // each year's rule counts for itself and the latest transition does not.
    // A year whose two transitions fall on one instant is a kind of its own.
    std::vector<int> startsFirst;
    for (int64_t y = 1978; y <= 2071; y++) {
        std::vector<Transition> year = RefTransitions(ref, y, y);
        startsFirst.push_back(year[0].utc == year[1].utc ? -1 : year[0].daylight);
    }
    for (const Transition& t : all) {
        for (int64_t at = t.utc - 1; at <= t.utc + 1; at++) {
            if (at < 0 || at > kLastMinute) continue;
            int offset = ZoneOffsetAt(&zone, static_cast<int32_t>(at));
            FUZZ_CHECK(offset == zone.standard || offset == zone.daylight,
                       "%s: offset %d at minute %lld", fuzz::Quoted(text).c_str(), offset,
                       static_cast<long long>(at));
            FUZZ_CHECK(offset >= -720 && offset <= 900, "%s: offset %d out of range",
                       fuzz::Quoted(text).c_str(), offset);
            if (!compare || !AwayFromNewYear(ref, at)) continue;
            int64_t year = CivilFromDays((at + ref.standard) / 1440 + kDay1980).year;
            size_t y = static_cast<size_t>(year - 1978);
            if (startsFirst[y - 1] != startsFirst[y] || startsFirst[y] != startsFirst[y + 1])
                continue;
            // The latest transition at or before the instant; ties (start
            // and end at one instant) are left alone.
            auto after = std::upper_bound(all.begin(), all.end(), at,
                                          [](int64_t v, const Transition& x) { return v < x.utc; });
            if (after == all.begin()) continue;
            const Transition& last = *(after - 1);
            bool tie = after - 1 != all.begin() && (after - 2)->utc == last.utc;
            if (tie) continue;
            int want = last.daylight ? ref.daylight : ref.standard;
            FUZZ_CHECK(offset == want, "%s: offset %d at minute %lld, the reference %d",
                       fuzz::Quoted(text).c_str(), offset, static_cast<long long>(at), want);
        }
    }
    return 0;
}
