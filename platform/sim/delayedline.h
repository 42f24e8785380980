#pragma once
// The telephone network and the two modems' own delay between a remote
// service and the caller's modem, each way: every byte reaches the other
// side a fixed time later, plus a random jitter that never reorders bytes.
// A drop goes through at once.
#include <stdint.h>

#include <algorithm>
#include <deque>
#include <random>

#include "platform/sim/line.h"

namespace sim {

struct LineDelays {
    uint64_t toCaller = 0;    // service to the caller's modem
    uint64_t fromCaller = 0;  // the caller's modem to the service
    uint64_t jitter = 0;      // up to this much more, drawn per byte
    uint32_t seed = 1;
};

class DelayedLine : public RemoteService, private CallLine {
public:
    DelayedLine(RemoteService* inner, const LineDelays& delays)
        : inner_(inner), delays_(delays), draw_(delays.seed) {}
    DelayedLine(RemoteService* inner, uint64_t toCaller) : DelayedLine(inner, Down(toCaller)) {}

    void Answered(CallLine* line, uint64_t now) override {
        line_ = line;
        down_.clear();
        up_.clear();
        now_ = now;
        inner_->Answered(this, now);
        Flush(now);
    }
    void ReceivedFromCaller(uint8_t byte, uint64_t now) override {
        if (delays_.fromCaller == 0 && delays_.jitter == 0) {
            inner_->ReceivedFromCaller(byte, now);
            return;
        }
        Queue(&up_, now, delays_.fromCaller, byte);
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

    // CallLine, for the service.
    void SendToCaller(uint8_t byte) override { Queue(&down_, now_, delays_.toCaller, byte); }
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
    std::deque<Byte> down_, up_;
};

}  // namespace sim
