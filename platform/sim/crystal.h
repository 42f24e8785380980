#pragma once
// A crystal's own time against true time. The machine's virtual time is
// true time (kCyclesPerSecond units a second); a device's crystal counts
// its own cycles in the same units, (1 + rate) of them for each true one,
// where a rate of +50 ppm gains 50 us a second. Its rate is a schedule:
// steps at chosen true instants, each a rate and a wander (a linear change
// of the rate with true time). Its count is computed from the start of the
// step it is in, never accumulated, in long double: a week at any rate is
// exact to a small fraction of a cycle. With no rate ever set the crystal
// is true time itself, exactly and at no cost.
#include <stdint.h>

#include <vector>

namespace sim {

class Crystal {
public:
    explicit Crystal(const uint64_t* now);

    // From the present on: `ppm` (+ gains), changing by `wanderPpmPerDay`
    // for each day of true time. Steps scheduled after the present are
    // dropped.
    void SetRate(double ppm, double wanderPpmPerDay = 0);
    // The same from true time `at` (not before the present) on; steps
    // scheduled after `at` are dropped.
    void SetRateAt(uint64_t at, double ppm, double wanderPpmPerDay = 0);
    // The rate at true time `t`, in ppm.
    double RatePpmAt(uint64_t t) const;
    double RatePpm() const { return RatePpmAt(*now_); }

    // The crystal's own count at true time `t`: whole cycles.
    uint64_t OwnAt(uint64_t t) const;
    uint64_t Own() const { return OwnAt(*now_); }
    // The first true instant at which the count has reached `own`;
    // UINT64_MAX for UINT64_MAX (never).
    uint64_t TrueAt(uint64_t own) const;
    // The count at `t` with its fraction, against true time: what it has
    // gained (negative: lost) since true time 0, in cycles.
    long double GainAt(uint64_t t) const;

    // No rate has been set: the count is true time.
    bool IsTrueTime() const { return trueTime_; }

private:
    struct Step {
        uint64_t from;        // true time
        long double ownFrom;  // the count there, with its fraction
        long double rate;     // per cycle (ppm / 1e6)
        long double wander;   // change of rate per cycle
    };
    const Step& StepAt(uint64_t t) const;
    long double OwnExact(const Step& s, uint64_t t) const;

    const uint64_t* now_;
    std::vector<Step> steps_;
    bool trueTime_ = true;
};

}  // namespace sim
