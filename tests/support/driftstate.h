/*
 * Equality is exact, with no tolerance, and a field added to these structs later goes unnoticed
 * until it is compared here.
 */
#pragma once
// Two states of the clocks' drift compared field by field.
#include "drift/drift.h"

inline bool SameDriftTime(const DriftTime& a, const DriftTime& b) {
    return a.seconds == b.seconds && a.ms == b.ms;
}

inline bool SameDriftState(const DriftState& a, const DriftState& b) {
    for (int c = 0; c < kDriftClocks; c++) {
        const DriftClock& x = a.clock[c];
        const DriftClock& y = b.clock[c];
        if (!SameDriftTime(x.set, y.set) || x.offsetMs != y.offsetMs || x.ratePpb != y.ratePpb ||
            x.sets != y.sets)
            return false;
    }
    // Reached only once each clock has matched, so the corrected time decides.
    return SameDriftTime(a.corrected, b.corrected);
}
