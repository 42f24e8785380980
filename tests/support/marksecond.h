#pragma once
// The second a whole dial-up run set, for the tests that measure the clocks'
// phase against it.
#include "tests/support/clockphase.h"
#include "tests/support/testpc.h"

// The local second the run set and when it truly began: the last mark
// handed over before DOS's clock was set (the built-in zone is UTC-5).
inline bool SecondSet(const TestPc& pc, TrueSecond* t) {
    sim::TimeMark mark = {}, next = {};
    bool found = false;
    for (int n = 0; pc.service.Mark(n, &next) && next.markerAt < pc.machine.dosTimeSetAt; n++) {
        mark = next;
        found = true;
    }
    if (!found) return false;
    t->secondOfDay = ((mark.utc - 5 * 3600) % 86400 + 86400) % 86400;
    t->beganAt = mark.markerAt;
    return true;
}
