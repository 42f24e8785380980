#pragma once
// A far-end device passed through unchanged, but at a chosen moment
// something happens to the PC: a port that stops responding in the middle
// of a run, a line that changes without the modem.
#include <stdint.h>

#include <functional>
#include <utility>

#include "platform/sim/line.h"

namespace sim {

class MeddledAt : public SerialDevice {
public:
    MeddledAt(SerialDevice* inner, uint64_t at, std::function<void()> action)
        : inner_(inner), at_(at), action_(std::move(action)) {}
    void Attach(SerialWire* wire) override { inner_->Attach(wire); }
    void ReceivedFromPc(uint8_t byte, uint64_t now) override { inner_->ReceivedFromPc(byte, now); }
    void ControlLines(bool dtr, bool rts, uint64_t now) override {
        inner_->ControlLines(dtr, rts, now);
    }
    void Advance(uint64_t now) override {
        if (!done_ && now >= at_) {
            done_ = true;
            action_();
        }
        inner_->Advance(now);
    }
    uint64_t NextEvent() const override {
        uint64_t next = inner_->NextEvent();
        return !done_ && at_ < next ? at_ : next;
    }

private:
    SerialDevice* inner_;
    uint64_t at_;
    std::function<void()> action_;
    bool done_ = false;
};

}  // namespace sim
