/*
 * Reads a zone text with regular expressions into a RefZone and computes when its offset changes.
 * RefRead matches the whole text against one of three forms and passes captured groups to RefClock
 * and RefDateOf, so its group numbers depend on the order and count of groups in the pattern
 * strings. RefTransitions turns the two dates, through RefDay, into a sorted list of UTC instants.
 * RefRead sets the dates whenever the two offsets differ, so callers compare the offsets before
 * using them.
 */
#pragma once
// A reference reading of zone values, for the targets that check the
// program's: the forms as regular expressions, the fields' ranges, and the
// transitions placed on the civil calendar.
#include <stdint.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "fuzz/timeref.h"

namespace fuzz {

inline const int64_t kDay1980 = DaysFromCivil(1980, 1, 1);
// The span to the end of 2069-09-17 is 32768 days, so this is 32768 * 1440 - 1 = 47185919, which
// fits an int32_t.
inline const int64_t kLastMinute = (DaysFromCivil(2069, 9, 17) - kDay1980 + 1) * 1440 - 1;

// 'M' uses month, week and weekday; the other two forms use day. The minute counts from local
// midnight and can be negative or exceed a day, as change times run from -167:00 to 167:00.
struct RefDate {
    char form;  // 'M', 'J' or 0
    int month, week, weekday, day;
    int minute;
};

struct RefZone {
    bool rule;
    // Minutes to add to UTC for local time, so positive is east.
    int standard, daylight;
    RefDate start, end;
};

inline int Digits(const std::string& s) { return s.empty() ? 0 : std::stoi(s); }

// [+-]h[h][:mm[:ss]], or a change time's h[hh]: minutes, or false for a
// value out of its fields' range (a change time up to 167:00).
inline bool RefClock(const std::string& sign, const std::string& h, const std::string& mm,
                     const std::string& ss, int* minutes) {
    int hours = Digits(h), m = Digits(mm), s = Digits(ss);
    // Seconds pass only as 00. 167:00 gives 10020 and is taken, 167:01 is refused.
    if (hours * 60 + m > 167 * 60 || m > 59 || s != 0) return false;
    *minutes = (sign == "-" ? -1 : 1) * (hours * 60 + m);
    return true;
}

inline const std::string kClock = R"(([+-]?)(\d{1,2})(?::(\d\d)(?::(\d\d))?)?)";
inline const std::string kChangeTime = R"(([+-]?)(\d{1,3})(?::(\d\d)(?::(\d\d))?)?)";
inline const std::string kName = R"((?:[A-Za-z]{3,}|<[A-Za-z0-9+-]{3,}>))";
// Nine groups: three for M, one for J, one for a plain day, four for the time. Names capture
// nothing, so in the rule pattern the standard offset has groups 1 to 4, the daylight offset 5 to
// 8, the start 9 to 17 and the end 18 to 26.
inline const std::string kDate =
    R"((?:M(\d{1,2})\.(\d)\.(\d)|J(\d{1,3})|(\d{1,3}))(?:/)" + kChangeTime + ")?";

inline bool RefDateOf(const std::smatch& m, size_t at, RefDate* d) {
    if (m[at].matched) {
        d->form = 'M';
        d->month = Digits(m[at]);
        d->week = Digits(m[at + 1]);
        d->weekday = Digits(m[at + 2]);
        if (d->month < 1 || d->month > 12 || d->week < 1 || d->week > 5 || d->weekday > 6)
            return false;
    } else if (m[at + 3].matched) {
        d->form = 'J';
        d->day = Digits(m[at + 3]);
        if (d->day < 1 || d->day > 365) return false;
    } else {
        d->form = 0;
        d->day = Digits(m[at + 4]);
        if (d->day > 365) return false;
    }
    d->minute = 120;
    if (m[at + 6].matched) return RefClock(m[at + 5], m[at + 6], m[at + 7], m[at + 8], &d->minute);
    return true;
}

inline bool RefRead(const std::string& text, RefZone* z) {
    static const std::regex hours("[ \t]*(?:" + kClock + ")?[ \t]*");
    static const std::regex bareUtc("[ \t]*(UTC|GMT)[ \t]*");
    static const std::regex rule("[ \t]*" + kName + kClock + "(?:" + kName + "(?:" + kClock +
                                 ")?(?:," + kDate + "," + kDate + ")?)?[ \t]*");
    std::smatch m;
    if (std::regex_match(text, m, bareUtc)) {
        *z = RefZone();
        z->rule = true;
        return true;
    }
    if (std::regex_match(text, m, hours)) {
        z->rule = false;
        z->standard = 0;
        if (m[2].matched && !RefClock(m[1], m[2], m[3], m[4], &z->standard)) return false;
        z->daylight = z->standard;
    } else if (std::regex_match(text, m, rule)) {
        z->rule = true;
        if (!RefClock(m[1], m[2], m[3], m[4], &z->standard)) return false;
        // A rule counts west as positive, unlike the hours form: EST5 reads as 300 and is stored
        // as -300.
        z->standard = -z->standard;
        z->daylight = z->standard;
        // Whether a daylight name came: the text after the standard offset.
        size_t afterStandard = static_cast<size_t>(m.position(2) + m.length(2));
        if (m[4].matched)
            afterStandard = static_cast<size_t>(m.position(4) + m.length(4));
        else if (m[3].matched)
            afterStandard = static_cast<size_t>(m.position(3) + m.length(3));
        size_t next = afterStandard < text.size() ? afterStandard : text.size();
        bool named = next < text.size() && text[next] != ' ' && text[next] != '\t';
        if (named) {
            z->daylight = z->standard + 60;
            if (m[6].matched) {
                if (!RefClock(m[5], m[6], m[7], m[8], &z->daylight)) return false;
                z->daylight = -z->daylight;
            }
            z->start = {'M', 3, 2, 0, 0, 120};
            z->end = {'M', 11, 1, 0, 0, 120};
            if (m[9].matched || m[12].matched || m[13].matched) {
                if (!RefDateOf(m, 9, &z->start) || !RefDateOf(m, 18, &z->end)) return false;
            }
        }
    } else {
        return false;
    }
    // AAA-14BBB gives 840 and 900, the highest pair taken.
    return z->standard >= -720 && z->standard <= 840 && z->daylight >= -720 && z->daylight <= 900;
}

// Days since 1970 of a transition's date in `year`, by walking the civil
// calendar.
inline int64_t RefDay(const RefDate& d, int64_t year) {
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    int64_t jan1 = DaysFromCivil(year, 1, 1);
    // J days never count 29 February: J60 is 1 March in every year, so from there on a leap year
    // adds a day.
    if (d.form == 'J') return jan1 + d.day - 1 + (leap && d.day >= 60 ? 1 : 0);
    if (d.form == 0) return jan1 + d.day;
    int64_t first = DaysFromCivil(year, d.month, 1);
    int64_t next =
        d.month == 12 ? DaysFromCivil(year + 1, 1, 1) : DaysFromCivil(year, d.month + 1, 1);
    std::vector<int64_t> matching;
    for (int64_t day = first; day < next; day++) {
        // 1970-01-01 was a Thursday.
        if (((day % 7) + 7 + 4) % 7 == d.weekday) matching.push_back(day);
    }
    // Week 5 means the last such weekday, even where the month has only four.
    return d.week == 5 || static_cast<size_t>(d.week) > matching.size() ? matching.back()
                                                                        : matching[d.week - 1];
}

struct Transition {
    int64_t utc;  // minutes from 1980
    bool daylight;
};

inline std::vector<Transition> RefTransitions(const RefZone& z, int64_t fromYear, int64_t toYear) {
    std::vector<Transition> t;
    for (int64_t y = fromYear; y <= toYear; y++) {
        // Each change is written in the local time in force before it: for EST5EDT, 02:00 becomes
        // 07:00 UTC at the start and 06:00 UTC at the end.
        t.push_back({(RefDay(z.start, y) - kDay1980) * 1440 + z.start.minute - z.standard, true});
        t.push_back({(RefDay(z.end, y) - kDay1980) * 1440 + z.end.minute - z.daylight, false});
    }
    std::stable_sort(t.begin(), t.end(),
                     [](const Transition& a, const Transition& b) { return a.utc < b.utc; });
    return t;
}

// Whether an instant is far enough from the ends of its year, in both local
// times, that the two ways of choosing the year's transitions agree.
inline bool AwayFromNewYear(const RefZone& z, int64_t utc) {
    for (int offset : {z.standard, z.daylight}) {
        // Division rounds toward zero, so a slightly negative local time counts as 1 January 1980,
        // which the check below refuses anyway.
        int64_t day = (utc + offset) / 1440 + kDay1980;
        Civil c = CivilFromDays(day);
        int64_t jan1 = DaysFromCivil(c.year, 1, 1), next = DaysFromCivil(c.year + 1, 1, 1);
        if (day - jan1 < 3 || next - day < 3) return false;
    }
    return true;
}

inline bool PosixTimes(const RefZone& z) {
    for (const RefDate* d : {&z.start, &z.end}) {
        // Day 365 of the plain form falls on 1 January of the next year unless the year is a leap
        // year.
        if (d->minute < 0 || d->minute > 1440 || (d->form == 0 && d->day == 365)) return false;
    }
    return true;
}

}  // namespace fuzz
