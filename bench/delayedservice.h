#pragma once
// The telephone network and the two modems' own delay between the time
// service and the caller's modem: every byte the service sends reaches the
// caller's modem a fixed time later. What the caller sends goes through at
// once (the service only records it), and so does a drop.
#include <stdint.h>

#include <deque>

#include "platform/sim/line.h"

namespace bench {

class DelayedService : public sim::RemoteService, private sim::CallLine {
public:
    DelayedService(sim::RemoteService* inner, uint64_t delay) : inner_(inner), delay_(delay) {}

    void Answered(sim::CallLine* line, uint64_t now) override {
        line_ = line;
        queue_.clear();
        now_ = now;
        inner_->Answered(this, now);
        Flush(now);
    }
    void ReceivedFromCaller(uint8_t byte, uint64_t now) override { inner_->ReceivedFromCaller(byte, now); }
    void CallerHungUp(uint64_t now) override {
        line_ = nullptr;
        queue_.clear();
        inner_->CallerHungUp(now);
    }
    void Advance(uint64_t now) override {
        now_ = now;
        inner_->Advance(now);
        Flush(now);
    }
    uint64_t NextEvent() const override {
        uint64_t t = inner_->NextEvent();
        if (!queue_.empty() && queue_.front().at < t) t = queue_.front().at;
        return t;
    }

private:
    struct Byte {
        uint64_t at;
        uint8_t value;
    };

    // CallLine, for the service.
    void SendToCaller(uint8_t byte) override { queue_.push_back({now_ + delay_, byte}); }
    size_t PendingToCaller() const override {
        return queue_.size() + (line_ != nullptr ? line_->PendingToCaller() : 0);
    }
    void Drop() override {
        sim::CallLine* line = line_;
        line_ = nullptr;
        queue_.clear();
        if (line != nullptr) line->Drop();
    }
    uint64_t Now() const override { return now_; }

    void Flush(uint64_t now) {
        while (line_ != nullptr && !queue_.empty() && queue_.front().at <= now) {
            line_->SendToCaller(queue_.front().value);
            queue_.pop_front();
        }
    }

    sim::RemoteService* inner_;
    uint64_t delay_;
    sim::CallLine* line_ = nullptr;
    uint64_t now_ = 0;
    std::deque<Byte> queue_;
};

}  // namespace bench
