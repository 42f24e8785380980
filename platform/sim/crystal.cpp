#include "platform/sim/crystal.h"

#include <math.h>

#include "platform/sim/clock.h"

namespace sim {

namespace {

constexpr long double kPerPpm = 1e-6L;
constexpr long double kCyclesPerDay = 86400.0L * kCyclesPerSecond;

}  // namespace

Crystal::Crystal(const uint64_t* now) : now_(now) { steps_.push_back({0, 0.0L, 0.0L, 0.0L}); }

const Crystal::Step& Crystal::StepAt(uint64_t t) const {
    for (size_t i = steps_.size(); i-- > 1;) {
        if (steps_[i].from <= t) return steps_[i];
    }
    return steps_[0];
}

long double Crystal::OwnExact(const Step& s, uint64_t t) const {
    const long double dt = static_cast<long double>(t - s.from);
    return s.ownFrom + dt + s.rate * dt + 0.5L * s.wander * dt * dt;
}

void Crystal::SetRate(double ppm, double wanderPpmPerDay) {
    SetRateAt(*now_, ppm, wanderPpmPerDay);
}

void Crystal::SetRateAt(uint64_t at, double ppm, double wanderPpmPerDay) {
    if (at < *now_) at = *now_;
    while (steps_.size() > 1 && steps_.back().from >= at) steps_.pop_back();
    const long double own = OwnExact(StepAt(at), at);
    const Step step{at, own, ppm * kPerPpm, wanderPpmPerDay * kPerPpm / kCyclesPerDay};
    if (steps_.size() == 1 && at == 0) {
        steps_[0] = step;
    } else {
        steps_.push_back(step);
    }
    trueTime_ = true;
    for (const Step& s : steps_) {
        if (s.rate != 0 || s.wander != 0) trueTime_ = false;
    }
}

double Crystal::RatePpmAt(uint64_t t) const {
    const Step& s = StepAt(t);
    return static_cast<double>((s.rate + s.wander * static_cast<long double>(t - s.from)) /
                               kPerPpm);
}

uint64_t Crystal::OwnAt(uint64_t t) const {
    if (trueTime_) return t;
    const long double own = OwnExact(StepAt(t), t);
    return own <= 0 ? 0 : static_cast<uint64_t>(floorl(own));
}

long double Crystal::GainAt(uint64_t t) const {
    if (trueTime_) return 0;
    return OwnExact(StepAt(t), t) - static_cast<long double>(t);
}

uint64_t Crystal::TrueAt(uint64_t own) const {
    if (trueTime_ || own == UINT64_MAX) return own;
    // The step the count is in when it reaches `own`: counts only grow.
    size_t i = steps_.size() - 1;
    while (i > 0 && steps_[i].ownFrom > static_cast<long double>(own)) i--;
    const Step& s = steps_[i];
    // Solve ownFrom + dt (1 + rate) + wander dt^2 / 2 = own for dt by
    // Newton's method from the constant rate's answer; then settle on the
    // whole cycle, which rounding may have missed by one.
    const long double want = static_cast<long double>(own) - s.ownFrom;
    long double dt = want / (1 + s.rate);
    for (int k = 0; k < 4; k++) {
        const long double f = dt * (1 + s.rate) + 0.5L * s.wander * dt * dt - want;
        const long double slope = 1 + s.rate + s.wander * dt;
        dt -= f / slope;
    }
    if (dt < 0) dt = 0;
    const long double guess = static_cast<long double>(s.from) + ceill(dt);
    if (guess >= 18446744073709551615.0L) return UINT64_MAX;
    uint64_t t = static_cast<uint64_t>(guess);
    while (t > 0 && OwnAt(t - 1) >= own) t--;
    while (OwnAt(t) < own) t++;
    return t;
}

}  // namespace sim
