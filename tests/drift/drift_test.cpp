/*
 * Checks how a PC clock's drift is learned from the offsets found at successive sets, how it is
 * then corrected between sets, and how the times and messages involved are made. Most of the
 * learning and correcting tests drive a simulated clock, whose exact offset in seconds is rounded
 * to milliseconds before the drift functions see it, so results are compared within a tolerance. A
 * rate exists only after two sets at least four hours apart, which is why so many tests begin with
 * Set(0) and Set(kDay). Edge cases that the simulation can't easily reach pass hand-built clocks
 * and times straight to the functions.
 */
#include "drift/drift.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/sim/machine.h"

namespace {

constexpr uint32_t kHour = 3600;
constexpr uint32_t kDay = 24 * kHour;
constexpr uint32_t kWeek = 7 * kDay;

// A refused date fails the running test but does not stop it, since gtest's ASSERT macros can't be
// used in a function that returns a value. The zeroed t keeps the result defined in that case.
DriftTime Time(int16_t year, int16_t month, int16_t day, int16_t hour = 0, int16_t minute = 0,
               int16_t second = 0, int16_t ms = 0) {
    DriftTime t{};
    EXPECT_EQ(1, DriftTimeOf(year, month, day, hour, minute, second, ms, &t))
        << year << "-" << month << "-" << day;
    return t;
}

// Adds whole seconds only, with no carry from the milliseconds and no check against the end of the
// calendar; DriftTimeAdd is what does both.
DriftTime Later(DriftTime t, uint32_t seconds) { return {t.seconds + seconds, t.ms}; }

const DriftTime kStart = Time(2027, 1, 4, 15, 30);
// Stands for "no correction yet" wherever a test passes the time of the last correction by hand.
const DriftTime kNever = {kDriftNever, 0};

// Parts per billion to parts per million: a stored rate of 50000 is 50 ppm, or 4.32 s a day.
double Ppm(int32_t ppb) { return ppb / 1000.0; }

// A PC's clock as its crystal runs it, in true seconds from kStart, and
// the state that the program keeps of it: sets measure its offset and put
// it right, corrections move it by what the state says.
class ModelClock {
public:
    // The cleared state has no set in it, so the first Set reports kDriftFirstSet and yields no
    // rate.
    explicit ModelClock(double ratePpm) : ratePpm_(ratePpm) { DriftStateClear(&state_); }

    // Adds only what the clock gained since at_, so calls must come in order of time. At 50 ppm,
    // one day adds 50e-6 * 86400 = 4.32 s to the offset.
    void RunTo(double t) {
        offset_ += ratePpm_ * 1e-6 * (t - at_);
        at_ = t;
    }
    // The new rate counts from the last RunTo, Set or Correct, because time not yet run through is
    // charged at whatever rate holds when RunTo is next called.
    void SetRate(double ratePpm) { ratePpm_ = ratePpm; }
    // Moved by hand (another program, a BIOS set-up).
    void Nudge(double seconds) { offset_ += seconds; }
    // Positive when the clock is fast, the same sign that DriftLearn and DriftCorrection use.
    double OffsetMs() const { return offset_ * 1000; }

    // A set at true time t: the offset found, to the millisecond.
    int16_t Set(double t) {
        // The offset must be brought up to t before it is measured, or the gain since the last
        // event would be missing from it.
        RunTo(t);
        int32_t measured;
        int16_t outcome = DriftLearn(&state_.clock[kDriftCmos], state_.corrected, True(t),
                                     static_cast<int32_t>(lround(OffsetMs())), &measured);
        // The set puts the clock right whatever DriftLearn made of the offset, so the next offset
        // found holds only the gain since this set, less any corrections.
        offset_ = 0;
        return outcome;
    }
    // A correction (/A) at true time t; returns its status.
    int16_t Correct(double t, int32_t* amountMs) {
        RunTo(t);
        // A correction has no true time to go by, only what the clock shows, so the reading passed
        // on includes the clock's own error.
        DriftTime reading = DriftTimeAdd(True(t), static_cast<int32_t>(lround(OffsetMs())));
        int16_t status =
            DriftCorrection(&state_.clock[kDriftCmos], state_.corrected, reading, amountMs);
        // On a refusal neither the clock nor the state moves. After a correction the state must
        // record it, or the next one would count the same stretch of time again.
        if (status == kDriftCorrection) {
            offset_ -= *amountMs / 1000.0;
            DriftCorrected(&state_, reading, *amountMs);
        }
        return status;
    }
    const DriftClock& Learned() const { return state_.clock[kDriftCmos]; }

private:
    // Needs t of zero or more, as a negative remainder would not fit the unsigned milliseconds.
    // For t = 90.25 it gives 90 s and 250 ms after kStart; kStart's own milliseconds are zero and
    // are left out.
    static DriftTime True(double t) {
        int64_t ms = llround(t * 1000);
        return {kStart.seconds + static_cast<uint32_t>(ms / 1000),
                static_cast<uint16_t>(ms % 1000)};
    }
    double ratePpm_;
    // Seconds the clock is ahead of true time, kept unrounded so that rounding happens only where
    // the drift functions are called.
    double offset_ = 0;
    // The true time up to which offset_ is worked out.
    double at_ = 0;
    DriftState state_;
};

TEST(DriftLearn, AConstantRateIsTakenFromTheFirstBaselineAndStays) {
    for (double rate : {50.0, -50.0, -107.6, 82.6, 0.3, -0.004, 499.0, -499.0}) {
        // Four hours is the shortest baseline that counts, and so the one where a millisecond's
        // rounding weighs most: the tolerance there is about 0.07 ppm.
        for (uint32_t spacing : {kDay, 4 * kHour, kWeek, 90 * kDay}) {
            ModelClock clock(rate);
            EXPECT_EQ(kDriftFirstSet, clock.Set(0)) << rate;
            // The count is of sets that taught a rate, so the first one leaves it at zero.
            EXPECT_EQ(0, clock.Learned().sets);
            for (int set = 1; set <= 5; set++) {
                EXPECT_EQ(kDriftLearned, clock.Set(set * double(spacing))) << rate;
                // A millisecond's rounding of each offset, over the baseline.
                EXPECT_NEAR(rate, Ppm(clock.Learned().ratePpb), 1e6 * 0.001 / spacing + 0.001)
                    << rate << " ppm, every " << spacing << " s, set " << set;
                EXPECT_EQ(set, clock.Learned().sets);
            }
        }
    }
}

TEST(DriftLearn, AFirstRateThatWasWrongHalvesItsErrorAtEverySet) {
    // The clock was moved by a second by hand during the first day: the
    // first rate is 11.6 ppm off, within range.
    ModelClock clock(20);
    clock.Set(0);
    clock.RunTo(kHour);
    // One second over the day's 86400 s is 11.57 ppm, so the first rate comes out near 31.57
    // instead of 20.
    clock.Nudge(1.0);
    clock.Set(kDay);
    double error = Ppm(clock.Learned().ratePpb) - 20;
    EXPECT_NEAR(1e6 / kDay, error, 0.01);
    for (int set = 2; set <= 6; set++) {
        clock.Set(set * double(kDay));
        double now = Ppm(clock.Learned().ratePpb) - 20;
        // Each later set moves the stored rate to the middle between itself and the rate just
        // measured: 31.57, then 25.79, then 22.89. Five halvings leave about 0.36 ppm.
        EXPECT_NEAR(error / 2, now, 0.01) << "set " << set;
        error = now;
    }
    EXPECT_LT(fabs(error), 0.5);
}

TEST(DriftLearn, ARealChangeOfRateIsFollowed) {
    struct Case {
        double before, after;
    };
    for (const Case& c : std::vector<Case>{{50, 60}, {-50, 50}, {82.6, -107.6}, {10, 10.5}}) {
        ModelClock clock(c.before);
        // Four sets at the old rate settle the learned value before the crystal changes.
        for (int set = 0; set <= 3; set++) clock.Set(set * double(kDay));
        clock.SetRate(c.after);
        const double step = fabs(c.after - c.before);
        for (int set = 1; set <= 5; set++) {
            // From 50 to 60 ppm the rate goes 55, 57.5, 58.75 and so on, so the distance left
            // after n sets is the step divided by 2 to the n.
            clock.Set((3 + set) * double(kDay));
            // Halfway closer at each set.
            EXPECT_NEAR(c.after, Ppm(clock.Learned().ratePpb), step / (1 << set) + 0.01)
                << c.before << " to " << c.after << ", set " << set;
        }
    }
}

TEST(DriftLearn, ABaselineUnderFourHoursAddsNothingAndRestartsTheBaseline) {
    for (uint32_t span : {1u, 600u, kHour, 4 * kHour - 1}) {
        ModelClock clock(50);
        clock.Set(0);
        clock.Set(kDay);
        const DriftClock before = clock.Learned();
        EXPECT_EQ(kDriftShortBaseline, clock.Set(kDay + double(span))) << span;
        EXPECT_EQ(before.ratePpb, clock.Learned().ratePpb) << span;
        EXPECT_EQ(before.sets, clock.Learned().sets) << span;
        // The set is recorded although it taught nothing, because the clock was put right at that
        // moment and its offset starts again from there.
        EXPECT_EQ(Later(kStart, kDay + span).seconds, clock.Learned().set.seconds) << span;
        // The next baseline runs from that set.
        clock.SetRate(60);
        // One second short of four hours after the previous set, yet four hours or more after the
        // one at kDay. It is short only if the baseline really was restarted.
        EXPECT_EQ(kDriftShortBaseline, clock.Set(kDay + span + 4 * kHour - 1.0)) << span;
        // Exactly four hours after the set before it, which is enough. The new rate is midway
        // between 50 and 60 ppm.
        EXPECT_EQ(kDriftLearned, clock.Set(kDay + span + 8 * kHour - 1.0)) << span;
        EXPECT_NEAR(55, Ppm(clock.Learned().ratePpb), 0.1) << span;
    }
}

TEST(DriftLearn, ARateBeyondFiveHundredPpmIsAClockChangedByHand) {
    struct Case {
        const char* what;
        uint32_t baseline;
        int32_t offsetMs;
        int16_t outcome;
    };
    // Milliseconds over seconds, times 1000, give ppm: 43200 over a day is exactly 500 and still
    // counts, while a minute in five hours is 3333 and does not.
    const std::vector<Case> cases = {
        {"a day at 501 ppm", kDay, 43287, kDriftBeyondRange},
        {"a day at -501 ppm", kDay, -43287, kDriftBeyondRange},
        {"a day at 499 ppm", kDay, 43113, kDriftLearned},
        {"a day at exactly 500 ppm", kDay, 43200, kDriftLearned},
        {"an hour set by hand", kWeek, 3600000, kDriftBeyondRange},
        {"a DOS TIME command, a minute back", 5 * kHour, -60000, kDriftBeyondRange},
        {"the clock reset to 1980", kDay, -kDriftMostOffsetMs, kDriftBeyondRange},
        {"an offset beyond what is kept", kWeek, 2000000000, kDriftBeyondRange},
    };
    for (const Case& c : cases) {
        // Starts with 40 ppm from three sets, so that a rate left alone can be told from one that
        // was cleared; measured starts at -1 so that its being zeroed shows.
        DriftClock clock{kStart, 0, 40000, 3};
        int32_t measured = -1;
        EXPECT_EQ(c.outcome,
                  DriftLearn(&clock, kNever, Later(kStart, c.baseline), c.offsetMs, &measured))
            << c.what;
        if (c.outcome == kDriftBeyondRange) {
            EXPECT_EQ(0, measured) << c.what;
            EXPECT_EQ(40000, clock.ratePpb) << c.what;
            EXPECT_EQ(3, clock.sets) << c.what;
        } else {
            // Milliseconds times 1e6 over seconds is ppb: 43200 ms in a day makes 500000.
            EXPECT_NEAR(c.offsetMs * 1e6 / c.baseline, measured, 0.5) << c.what;
            EXPECT_EQ(4, clock.sets) << c.what;
        }
        // Recorded either way: the next baseline starts at this set.
        EXPECT_EQ(Later(kStart, c.baseline).seconds, clock.set.seconds) << c.what;
        // The offset is stored even when out of range, but held within the limit, which the case
        // of 2000000000 ms exceeds.
        EXPECT_LE(labs(clock.offsetMs), kDriftMostOffsetMs) << c.what;
    }
}

TEST(DriftLearn, ASetBeforeTheLastOneLearnsNothing) {
    DriftClock clock{kStart, 0, 40000, 3};
    int32_t measured;
    DriftTime earlier = Later(kStart, 0);
    earlier.seconds -= kDay;
    // Time going backwards gives no baseline to divide by. The rate and count stay, and the
    // earlier time becomes the start of the next baseline.
    EXPECT_EQ(kDriftSetBeforeLast, DriftLearn(&clock, kNever, earlier, 500, &measured));
    EXPECT_EQ(40000, clock.ratePpb);
    EXPECT_EQ(3, clock.sets);
    EXPECT_EQ(earlier.seconds, clock.set.seconds);
}

TEST(DriftLearn, CorrectionsBetweenSetsAreTheClocksOwnGain) {
    struct Case {
        const char* what;
        double learned;                   // the rate the corrections ran at
        double own;                       // the clock's rate meanwhile
        std::vector<double> corrections;  // days after the set
    };
    const std::vector<Case> cases = {
        {"one /A a day", 50, 50, {1, 2, 3, 4, 5, 6}},
        {"one /A a week later", -50, -50, {6.5}},
        {"corrections at the old rate, the crystal changed", 50, 40, {1, 3, 6}},
        {"a slow clock that became fast", -20, 30, {2, 5}},
    };
    // In the third case the corrections take off 6 * 4.32 = 25.92 s while the clock gains 7 *
    // 3.456 = 24.19 s, so the last set finds it 1.73 s slow. Only with the corrections added back
    // does the measured rate come to 40 ppm, and the stored one to 45.
    for (const Case& c : cases) {
        ModelClock clock(c.learned);
        clock.Set(0);
        clock.Set(kDay);
        ASSERT_NEAR(c.learned, Ppm(clock.Learned().ratePpb), 0.02) << c.what;
        clock.SetRate(c.own);
        for (double day : c.corrections) {
            int32_t amount;
            // The days count from the set at kDay, hence the 1 added. Each correction starts where
            // the previous one ended.
            ASSERT_EQ(kDriftCorrection, clock.Correct((1 + day) * kDay, &amount)) << c.what;
        }
        clock.Set(8.0 * kDay);
        // Halfway from the rate the corrections used to the clock's own.
        EXPECT_NEAR((c.learned + c.own) / 2, Ppm(clock.Learned().ratePpb), 0.02) << c.what;
    }
}

TEST(DriftLearn, ACorrectionBeforeTheLastSetIsNotCounted) {
    ModelClock clock(50);
    clock.Set(0);
    clock.Set(kDay);
    int32_t amount;
    clock.Correct(2.0 * kDay, &amount);
    // The correction on day 2 belongs to the baseline this set closes. Its time stays in the state
    // afterwards and must not be added to the next baseline as well.
    clock.Set(3.0 * kDay);
    // This baseline had no correction.
    clock.Set(5.0 * kDay);
    EXPECT_NEAR(50, Ppm(clock.Learned().ratePpb), 0.02);
    // The sets on days 1, 3 and 5 each taught a rate; the one at 0 did not.
    EXPECT_EQ(3, clock.Learned().sets);
}

TEST(DriftCorrection, PutsTheClockRightByItsRate) {
    struct Case {
        double ratePpm;
        uint32_t span;
    };
    // Includes a span of zero, where a correction of nothing is still a success, and twenty years
    // at nearly 500 ppm, about 315 million ms, which still fits the 32-bit amount.
    const std::vector<Case> cases = {
        {50, kWeek},        {-50, kWeek},   {500, 30 * kDay},
        {-500, 365 * kDay}, {-107.6, kDay}, {82.6, kHour},
        {0.001, 4 * kHour}, {12.345, 0},    {499.999, 20 * 365 * kDay},
    };
    for (const Case& c : cases) {
        ModelClock clock(c.ratePpm);
        clock.Set(0);
        clock.Set(kDay);
        // Runs to the moment of the correction first, so that the offset can be read before
        // Correct, which then adds no further drift.
        clock.RunTo(kDay + double(c.span));
        const double before = clock.OffsetMs();
        int32_t amount = 0;
        ASSERT_EQ(kDriftCorrection, clock.Correct(kDay + double(c.span), &amount)) << c.ratePpm;
        // Right but for the rounding: the learned rate rests on an offset
        // to the millisecond over a day, and is kept to the ppb.
        EXPECT_NEAR(0, clock.OffsetMs(), 1.5 + c.span * (0.5 / kDay + 0.5e-6))
            << c.ratePpm << " ppm over " << c.span << " s";
        // Never more than the rate explains for the time that passed.
        EXPECT_LE(fabs(double(amount)), fabs(Ppm(clock.Learned().ratePpb)) * 1e-3 * c.span + 0.5)
            << c.ratePpm;
        // Below a millisecond the amount may round to zero, which has no sign to compare. At 0.001
        // ppm even the day's gain rounds to nothing, so the learned rate is zero.
        if (fabs(before) >= 1) {
            EXPECT_EQ(before > 0, amount > 0) << c.ratePpm;
        }
    }
}

TEST(DriftCorrection, CorrectionsEveryDayComeToOneAfterTheWeek) {
    ModelClock daily(-73.2);
    ModelClock weekly(-73.2);
    for (ModelClock* clock : {&daily, &weekly}) {
        clock->Set(0);
        clock->Set(kDay);
    }
    int32_t amount;
    for (int day = 2; day <= 8; day++) daily.Correct(day * double(kDay), &amount);
    weekly.Correct(8.0 * kDay, &amount);
    // Both as near as a rate learned to the millisecond over a day allows,
    // and nearly the same.
    EXPECT_NEAR(0, daily.OffsetMs(), 1 + kWeek * 0.5 / kDay);
    // The day's -6324.48 ms is measured as -6324, so some 0.48 ms a day stays uncorrected, about
    // 3.4 ms over the week against the 4.5 allowed.
    EXPECT_NEAR(0, weekly.OffsetMs(), 1 + kWeek * 0.5 / kDay);
    EXPECT_NEAR(daily.OffsetMs(), weekly.OffsetMs(), 3);
}

TEST(DriftCorrection, RefusesWithoutARateOrWhenTheClockWasSetBack) {
    struct Case {
        const char* what;
        DriftClock clock;
        DriftTime corrected;
        DriftTime reading;
        int16_t status;
    };
    const DriftTime dayLater = Later(kStart, kDay);
    DriftTime secondBefore = kStart;
    secondBefore.seconds -= 1;
    DriftTime msBefore = kStart;
    msBefore.ms = 0;
    // The set is at .001 and the reading at .000 of the same second, so the comparison has to go
    // down to milliseconds.
    DriftTime setAtMs = kStart;
    setAtMs.ms = 1;
    const std::vector<Case> cases = {
        {"never set", {kNever, 0, 0, 0}, kNever, dayLater, kDriftNoRate},
        {"set once, no rate yet", {kStart, 300, 0, 0}, kNever, dayLater, kDriftNoRate},
        {"the clock before its last set",
         {kStart, 0, 50000, 2},
         kNever,
         secondBefore,
         kDriftClockBehind},
        {"a millisecond before its last set",
         {setAtMs, 0, 50000, 2},
         kNever,
         msBefore,
         kDriftClockBehind},
        {"the clock before the last correction",
         {kStart, 0, 50000, 2},
         Later(kStart, 2 * kDay),
         dayLater,
         kDriftClockBehind},
        {"right at the last set", {kStart, 0, 50000, 2}, kNever, kStart, kDriftCorrection},
        {"a correction before the set counts not",
         {dayLater, 0, 50000, 2},
         kStart,
         Later(kStart, 2 * kDay),
         kDriftCorrection},
    };
    for (const Case& c : cases) {
        int32_t amount = -1;
        EXPECT_EQ(c.status, DriftCorrection(&c.clock, c.corrected, c.reading, &amount)) << c.what;
        // A refusal must also zero the amount, so that a caller that ignores the status moves the
        // clock by nothing.
        if (c.status != kDriftCorrection) {
            EXPECT_EQ(0, amount) << c.what;
        }
    }
    int32_t amount;
    // The set on day 1 is later than the correction at kStart, so the time runs from the set: one
    // day at 50 ppm is 4320 ms, where counting from the correction would give 8640.
    DriftClock clock{Later(kStart, kDay), 0, 50000, 2};
    DriftCorrection(&clock, kStart, Later(kStart, 2 * kDay), &amount);
    EXPECT_NEAR(kDay * 50e-3, amount, 1);
}

TEST(DriftCorrection, TheLastCorrectionIsTheTrueTimeAfterIt) {
    DriftState state;
    DriftStateClear(&state);
    const DriftTime reading = Time(2027, 1, 11, 8, 0, 30, 240);
    // A positive amount means the clock was fast and is subtracted: 30.240 - 30.241 borrows into
    // the previous minute, giving 7:59:59.999.
    DriftCorrected(&state, reading, 30241);
    EXPECT_EQ(Time(2027, 1, 11, 7, 59, 59, 999).seconds, state.corrected.seconds);
    EXPECT_EQ(999, state.corrected.ms);
    // Replaces the earlier record instead of adding to it: 30.240 + 0.760 carries to 31.000.
    DriftCorrected(&state, reading, -760);
    EXPECT_EQ(Time(2027, 1, 11, 8, 0, 31).seconds, state.corrected.seconds);
    EXPECT_EQ(0, state.corrected.ms);
}

TEST(DriftTime, DatesOfTheCalendarAndNoOthers) {
    DriftTime t;
    ASSERT_EQ(1, DriftTimeOf(1980, 1, 1, 0, 0, 0, 0, &t));
    EXPECT_EQ(0u, t.seconds);
    ASSERT_EQ(1, DriftTimeOf(1980, 3, 1, 0, 0, 1, 5, &t));
    EXPECT_EQ((31u + 29) * kDay + 1, t.seconds);
    EXPECT_EQ(5, t.ms);
    // Day 32768 of a calendar starting on 1980-01-01 is the last one accepted. Its seconds exceed
    // a signed 32-bit value, so they must stay unsigned.
    ASSERT_EQ(1, DriftTimeOf(2069, 9, 17, 23, 59, 59, 999, &t));
    EXPECT_EQ(32768u * kDay - 1, t.seconds);
    // Year, month, day, hour, minute, second and millisecond, in the order DriftTimeOf takes them;
    // each row breaks one limit.
    struct Bad {
        int16_t f[7];
    };
    for (const Bad& b : std::vector<Bad>{{{1979, 12, 31, 0, 0, 0, 0}},
                                         {{2069, 9, 18, 0, 0, 0, 0}},
                                         {{2027, 2, 29, 0, 0, 0, 0}},
                                         {{2027, 13, 1, 0, 0, 0, 0}},
                                         {{2027, 0, 1, 0, 0, 0, 0}},
                                         {{2027, 4, 31, 0, 0, 0, 0}},
                                         {{2027, 1, 0, 0, 0, 0, 0}},
                                         {{2027, 1, 1, 24, 0, 0, 0}},
                                         {{2027, 1, 1, 0, 60, 0, 0}},
                                         {{2027, 1, 1, 0, 0, 60, 0}},
                                         {{2027, 1, 1, 0, 0, 0, 1000}},
                                         {{2027, 1, 1, -1, 0, 0, 0}},
                                         {{2027, 1, 1, 0, 0, 0, -1}}}) {
        EXPECT_EQ(0, DriftTimeOf(b.f[0], b.f[1], b.f[2], b.f[3], b.f[4], b.f[5], b.f[6], &t))
            << b.f[0] << "-" << b.f[1] << "-" << b.f[2] << " " << b.f[3] << ":" << b.f[4] << ":"
            << b.f[5] << "." << b.f[6];
    }
}

TEST(DriftTime, AddingMillisecondsCarriesAndStaysInTheCalendar) {
    struct Case {
        DriftTime from;
        int32_t ms;
        DriftTime to;
    };
    const DriftTime last = Time(2069, 9, 17, 23, 59, 59, 999);
    // Results outside the calendar stop at its ends: never below zero, and not past the last
    // millisecond of 2069-09-17.
    const std::vector<Case> cases = {
        {{100, 999}, 1, {101, 0}},
        {{100, 0}, -1, {99, 999}},
        {{100, 500}, -1500, {99, 0}},
        {{100, 500}, 2500, {103, 0}},
        {{100, 0}, -999999999, {0, 0}},
        {last, 1, last},
        {{0, 0}, kDriftMostOffsetMs, {999999, 999}},
    };
    for (const Case& c : cases) {
        DriftTime got = DriftTimeAdd(c.from, c.ms);
        EXPECT_EQ(c.to.seconds, got.seconds) << c.from.seconds << "." << c.from.ms << " + " << c.ms;
        EXPECT_EQ(c.to.ms, got.ms) << c.from.seconds << "." << c.from.ms << " + " << c.ms;
    }
}

TEST(DriftLines, ShowTheAmountToTheMillisecondAndWhichWay) {
    struct Case {
        int16_t clock;
        int32_t ms;
        const char* offset;
        const char* correction;
    };
    // The sign chooses "fast" or "slow", and zero has its own word, "off". INT32_MIN is there
    // because its magnitude doesn't fit an int32_t, so negating it as one would overflow.
    const std::vector<Case> cases = {
        {kDriftDos, -2345, "DOS clock was 2.345 s slow", "DOS clock 2.345 s slow, corrected"},
        {kDriftCmos, 512, "CMOS clock was 0.512 s fast", "CMOS clock 0.512 s fast, corrected"},
        {kDriftCmos, 30123, "CMOS clock was 30.123 s fast", "CMOS clock 30.123 s fast, corrected"},
        {kDriftCmos, 0, "CMOS clock was 0.000 s off", "CMOS clock 0.000 s off, corrected"},
        {kDriftDos, 1, "DOS clock was 0.001 s fast", "DOS clock 0.001 s fast, corrected"},
        {kDriftDos, -40, "DOS clock was 0.040 s slow", "DOS clock 0.040 s slow, corrected"},
        {kDriftCmos, -3600000, "CMOS clock was 3600.000 s slow",
         "CMOS clock 3600.000 s slow, corrected"},
        {kDriftCmos, kDriftMostOffsetMs, "CMOS clock was 999999.999 s fast",
         "CMOS clock 999999.999 s fast, corrected"},
        {kDriftDos, INT32_MIN, "DOS clock was 2147483.648 s slow",
         "DOS clock 2147483.648 s slow, corrected"},
    };
    sim::Machine machine;
    for (const Case& c : cases) {
        char line[64];
        // The return value is the length of the text without its terminator.
        EXPECT_EQ(strlen(c.offset), DriftOffsetLine(line, sizeof line, c.clock, c.ms));
        EXPECT_STREQ(c.offset, line);
        EXPECT_EQ(strlen(c.correction), DriftCorrectionLine(line, sizeof line, c.clock, c.ms));
        EXPECT_STREQ(c.correction, line);
    }
    // Room for nine characters and the terminator, so the line is cut after "DOS clock" and still
    // ends properly.
    char small[10];
    DriftOffsetLine(small, sizeof small, kDriftDos, -2345);
    EXPECT_STREQ("DOS clock", small);
    // Both functions only fill the caller's buffer; nothing may have been printed on the simulated
    // machine.
    EXPECT_EQ("", machine.console);
}

}  // namespace
