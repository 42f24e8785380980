#pragma once
// The telephone network and the two modems' own delay between a remote
// service and the caller's modem, each way on its own: every byte reaches the
// other side its direction's delay later, plus a jitter drawn per byte that
// never reorders bytes (modems with error correction buffer them). A
// direction's delay can be drawn per call from a range, and can drift during
// the call. A drop goes through at once. Everything random comes from the
// seed: the same seed gives the same delays.
#include <stdint.h>

#include <algorithm>
#include <deque>
#include <random>

#include "platform/sim/clock.h"
#include "platform/sim/line.h"

namespace sim {

// One direction. The delay of a call is drawn uniformly from [delay,
// delayMax] at the answer (delayMax at or below delay: exactly delay), then
// changes by drift cycles for each second of the call (never below 0).
struct WayDelay {
    uint64_t delay = 0;
    uint64_t delayMax = 0;
    int64_t drift = 0;
};

struct LineDelays {
    uint64_t toCaller = 0;    // service to the caller's modem
    uint64_t fromCaller = 0;  // the caller's modem to the service
    uint64_t jitter = 0;      // up to this much more, drawn per byte (±J about d: d - J, 2J)
    uint32_t seed = 1;
    // Each way's delay drawn per call or drifting: any field set, and it
    // stands for toCaller (down) or fromCaller (up).
    WayDelay down, up;
};

class DelayedLine : public RemoteService, private CallLine {
public:
    DelayedLine(RemoteService* inner, const LineDelays& delays)
        : inner_(inner), delays_(delays), draw_(delays.seed) {
        if (!IsSet(delays.down)) delays_.down.delay = delays.toCaller;
        if (!IsSet(delays.up)) delays_.up.delay = delays.fromCaller;
        callDown_ = delays_.down.delay;
        callUp_ = delays_.up.delay;
    }
    DelayedLine(RemoteService* inner, uint64_t toCaller) : DelayedLine(inner, Down(toCaller)) {}

    // Each way's delay at `now` in the current (or last) call, without the
    // jitter.
    uint64_t DelayToCaller(uint64_t now) const { return At(delays_.down, callDown_, now); }
    uint64_t DelayFromCaller(uint64_t now) const { return At(delays_.up, callUp_, now); }

    void Answered(CallLine* line, uint64_t now) override {
        line_ = line;
        down_.clear();
        up_.clear();
        now_ = now;
        answeredAt_ = now;
        callDown_ = Drawn(delays_.down);
        callUp_ = Drawn(delays_.up);
        inner_->Answered(this, now);
        Flush(now);
    }
    void ReceivedFromCaller(uint8_t byte, uint64_t now) override {
        if (DelayFromCaller(now) == 0 && delays_.jitter == 0) {
            inner_->ReceivedFromCaller(byte, now);
            return;
        }
        Queue(&up_, now, DelayFromCaller(now), byte);
    }
    void CallerHungUp(uint64_t now) override {
        line_ = nullptr;
        down_.clear();
        up_.clear();
        inner_->CallerHungUp(now);
    }
    void Advance(uint64_t now) override {
        now_ = now;
        Flush(now);
        inner_->Advance(now);
        Flush(now);
    }
    uint64_t NextEvent() const override {
        uint64_t t = inner_->NextEvent();
        if (!down_.empty()) t = std::min(t, down_.front().at);
        if (!up_.empty()) t = std::min(t, up_.front().at);
        return t;
    }

private:
    struct Byte {
        uint64_t at;
        uint8_t value;
    };
    static LineDelays Down(uint64_t toCaller) {
        LineDelays d;
        d.toCaller = toCaller;
        return d;
    }
    static bool IsSet(const WayDelay& w) { return w.delay != 0 || w.delayMax != 0 || w.drift != 0; }
    uint64_t Drawn(const WayDelay& w) {
        if (w.delayMax <= w.delay) return w.delay;
        return w.delay + draw_() % (w.delayMax - w.delay + 1);
    }
    uint64_t At(const WayDelay& w, uint64_t base, uint64_t now) const {
        if (w.drift == 0 || now <= answeredAt_) return base;
        const double d = static_cast<double>(base) + static_cast<double>(w.drift) *
                                                         static_cast<double>(now - answeredAt_) /
                                                         static_cast<double>(kCyclesPerSecond);
        return d > 0 ? static_cast<uint64_t>(d) : 0;
    }

    // CallLine, for the service.
    void SendToCaller(uint8_t byte) override { Queue(&down_, now_, DelayToCaller(now_), byte); }
    size_t PendingToCaller() const override {
        return down_.size() + (line_ != nullptr ? line_->PendingToCaller() : 0);
    }
    void Drop() override {
        CallLine* line = line_;
        line_ = nullptr;
        down_.clear();
        up_.clear();
        if (line != nullptr) line->Drop();
    }
    uint64_t Now() const override { return now_; }

    void Queue(std::deque<Byte>* q, uint64_t now, uint64_t delay, uint8_t byte) {
        uint64_t at = now + delay;
        if (delays_.jitter > 0) at += draw_() % (delays_.jitter + 1);
        if (!q->empty()) at = std::max(at, q->back().at);
        q->push_back({at, byte});
    }
    void Flush(uint64_t now) {
        while (line_ != nullptr && !down_.empty() && down_.front().at <= now) {
            line_->SendToCaller(down_.front().value);
            down_.pop_front();
        }
        while (line_ != nullptr && !up_.empty() && up_.front().at <= now) {
            const Byte b = up_.front();
            up_.pop_front();
            inner_->ReceivedFromCaller(b.value, b.at);
        }
    }

    RemoteService* inner_;
    LineDelays delays_;
    std::mt19937_64 draw_;
    CallLine* line_ = nullptr;
    uint64_t now_ = 0;
    uint64_t answeredAt_ = 0;
    uint64_t callDown_ = 0, callUp_ = 0;  // this call's delays at the answer
    std::deque<Byte> down_, up_;
};

}  // namespace sim
