#include "platform/sim/keyboard.h"

namespace sim {

void Keyboard::StrokeAt(uint64_t time, Stroke stroke) {
    scheduled_.emplace(time, stroke);
    ++*changes_;
}

uint64_t Keyboard::NextEvent() const {
    // While the controller holds a stroke the next one waits for the read.
    if (holding_ || scheduled_.empty()) return UINT64_MAX;
    return scheduled_.begin()->first;
}

void Keyboard::Process() {
    if (holding_ || scheduled_.empty() || scheduled_.begin()->first > *now_) return;
    held_ = scheduled_.begin()->second;
    scheduled_.erase(scheduled_.begin());
    holding_ = true;
    ++*changes_;
    if (irqLine_) irqLine_(true);
}

Keyboard::Stroke Keyboard::TakeStroke() {
    Stroke s = held_;
    if (holding_) {
        holding_ = false;
        ++*changes_;
        if (irqLine_) irqLine_(false);
    }
    return s;
}

bool Keyboard::Queue(uint16_t key) {
    if (buffer.size() >= kBiosKeyBufferKeys) return false;
    buffer.push_back(key);
    ++*changes_;
    return true;
}

}  // namespace sim
