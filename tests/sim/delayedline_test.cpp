// The delaying line between the time service and the caller's modem.
#include "platform/sim/delayedline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint64_t kMs = sim::kCyclesPerSecond / 1000;

// The service's side: sends what the test says, notes what reaches it.
struct Service : sim::RemoteService {
    sim::CallLine* line = nullptr;
    std::vector<uint64_t> heard;
    void Answered(sim::CallLine* l, uint64_t) override { line = l; }
    void ReceivedFromCaller(uint8_t, uint64_t now) override { heard.push_back(now); }
    void CallerHungUp(uint64_t) override { line = nullptr; }
    void Advance(uint64_t) override {}
    uint64_t NextEvent() const override { return UINT64_MAX; }
};

// The modem's side of the call.
struct Modem : sim::CallLine {
    uint64_t now = 0;
    std::vector<uint64_t> got;
    void SendToCaller(uint8_t) override { got.push_back(now); }
    size_t PendingToCaller() const override { return 0; }
    void Drop() override {}
    uint64_t Now() const override { return now; }
};

// Runs the line to `until`, one event at a time.
void RunTo(sim::DelayedLine* line, Modem* modem, uint64_t until) {
    for (;;) {
        const uint64_t t = line->NextEvent();
        if (t > until) break;
        modem->now = t;
        line->Advance(t);
    }
    modem->now = until;
    line->Advance(until);
}

struct Call {
    Service service;
    Modem modem;
    sim::DelayedLine line;
    explicit Call(const sim::LineDelays& d) : line(&service, d) {}
    void Answer(uint64_t at) {
        modem.now = at;
        line.Answered(&modem, at);
    }
    // One byte each way at `at`: how long each took.
    std::pair<uint64_t, uint64_t> Both(uint64_t at) {
        RunTo(&line, &modem, at);
        service.line->SendToCaller('x');
        line.ReceivedFromCaller('y', at);
        RunTo(&line, &modem, at + 10 * sim::kCyclesPerSecond);
        return {modem.got.back() - at, service.heard.back() - at};
    }
};

TEST(DelayedLine, EachWayHasItsOwnDelay) {
    sim::LineDelays d;
    d.toCaller = 5 * kMs;
    d.fromCaller = 50 * kMs;
    Call c(d);
    c.Answer(0);
    EXPECT_EQ(c.Both(kMs), std::make_pair(5 * kMs, 50 * kMs));
}

// Drawn at each answer from the range, from the seed alone.
TEST(DelayedLine, DelaysDrawnPerCallFromTheSeed) {
    sim::LineDelays d;
    d.down = {10 * kMs, 100 * kMs, 0};
    d.up = {10 * kMs, 100 * kMs, 0};
    d.seed = 3;
    Call a(d), b(d);
    std::vector<std::pair<uint64_t, uint64_t>> seen;
    for (int call = 0; call < 4; call++) {
        const uint64_t at = call * 20 * sim::kCyclesPerSecond;
        a.Answer(at);
        b.Answer(at);
        const auto x = a.Both(at + kMs);
        EXPECT_EQ(x, b.Both(at + kMs)) << "the same seed, the same delays";
        EXPECT_EQ(x.first, a.line.DelayToCaller(at + kMs));
        EXPECT_EQ(x.second, a.line.DelayFromCaller(at + kMs));
        for (uint64_t v : {x.first, x.second}) {
            EXPECT_GE(v, 10 * kMs);
            EXPECT_LE(v, 100 * kMs);
        }
        seen.push_back(x);
    }
    EXPECT_NE(seen[0].first, seen[0].second) << "each way drawn on its own";
    EXPECT_NE(seen[0], seen[1]) << "each call drawn anew";
}

// Linear in the call's time, never below nothing.
TEST(DelayedLine, DelaysDriftDuringTheCall) {
    sim::LineDelays d;
    d.down = {20 * kMs, 0, 2 * static_cast<int64_t>(kMs)};
    d.up = {20 * kMs, 0, -5 * static_cast<int64_t>(kMs)};
    Call c(d);
    c.Answer(sim::kCyclesPerSecond);
    const auto early = c.Both(sim::kCyclesPerSecond);
    EXPECT_EQ(early, std::make_pair(20 * kMs, 20 * kMs));
    const auto later = c.Both(3 * sim::kCyclesPerSecond);
    EXPECT_NEAR(static_cast<double>(later.first), 24.0 * kMs, 1);
    EXPECT_NEAR(static_cast<double>(later.second), 10.0 * kMs, 1);
    EXPECT_EQ(c.Both(30 * sim::kCyclesPerSecond).second, 0u);
}

// Each byte late by up to the jitter, never ahead of the byte before.
TEST(DelayedLine, JitterKeepsTheBytesInOrder) {
    sim::LineDelays d;
    d.toCaller = 10 * kMs;
    d.jitter = 20 * kMs;
    Call c(d);
    c.Answer(0);
    for (int i = 0; i < 200; i++) {
        RunTo(&c.line, &c.modem, i * 5 * kMs);
        c.service.line->SendToCaller('x');
    }
    RunTo(&c.line, &c.modem, 2 * sim::kCyclesPerSecond);
    ASSERT_EQ(c.modem.got.size(), 200u);
    uint64_t spread = 0;
    for (size_t i = 0; i < c.modem.got.size(); i++) {
        const uint64_t late = c.modem.got[i] - i * 5 * kMs;
        EXPECT_GE(late, 10 * kMs);
        EXPECT_LE(late, 30 * kMs);
        if (i > 0) {
            EXPECT_GE(c.modem.got[i], c.modem.got[i - 1]);
        }
        spread = std::max(spread, late - 10 * kMs);
    }
    EXPECT_GT(spread, 15 * kMs);
}

}  // namespace
