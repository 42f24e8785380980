#pragma once
// A far end of the serial line that plays a script: bytes handed to the
// wire at chosen virtual times (the UART then takes one character time for
// each), data set ready and carrier detect set at chosen times, and what
// the PC sent kept. Times count from 0, or from Start after Hold. Free of
// any test framework, for tests and fuzz targets alike.
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/sim/line.h"

class ScriptedLine : public sim::SerialDevice {
public:
    void At(uint64_t time, const std::string& bytes) { Add({time, bytes, false, false, false}); }
    void LinesAt(uint64_t time, bool dsr, bool dcd) { Add({time, "", true, dsr, dcd}); }
    // The modem lines to show from the moment the line is attached.
    void LinesOnAttach(bool dsr, bool cts, bool dcd) {
        attachLines_ = true;
        dsr_ = dsr;
        cts_ = cts;
        dcd_ = dcd;
    }
    // Nothing is sent until Start, and the script's times count from there.
    void Hold() { held_ = true; }
    void Start(uint64_t now) {
        held_ = false;
        origin_ = now;
    }

    std::string FromPc() const { return fromPc_; }
    // When the UART had shifted out each byte of FromPc.
    const std::vector<uint64_t>& FromPcAt() const { return fromPcAt_; }
    // Every scripted byte, in the order sent.
    std::string Bytes() const {
        std::string bytes;
        for (const Step& s : steps_) bytes += s.bytes;
        return bytes;
    }
    // When each byte is complete in the receiver at a character time of
    // `charCycles`: the UART takes them one after another.
    std::vector<uint64_t> Arrivals(uint64_t charCycles) const {
        std::vector<uint64_t> done;
        uint64_t last = 0;
        for (const Step& s : steps_) {
            for (size_t i = 0; i < s.bytes.size(); i++) {
                uint64_t at = origin_ + s.at;
                last = (at > last ? at : last) + charCycles;
                done.push_back(last);
            }
        }
        return done;
    }

    void Attach(sim::SerialWire* wire) override {
        wire_ = wire;
        if (wire_ != nullptr && attachLines_) wire_->SetModemLines(dsr_, cts_, dcd_, false);
    }
    void ReceivedFromPc(uint8_t byte, uint64_t now) override {
        fromPc_ += static_cast<char>(byte);
        fromPcAt_.push_back(now);
    }
    void ControlLines(bool, bool, uint64_t) override {}
    void Advance(uint64_t now) override {
        if (held_) return;
        while (next_ < steps_.size() && origin_ + steps_[next_].at <= now) {
            const Step& s = steps_[next_++];
            if (s.lines) wire_->SetModemLines(s.dsr, true, s.dcd, false);
            for (char c : s.bytes) wire_->SendToPc(static_cast<uint8_t>(c));
        }
    }
    uint64_t NextEvent() const override {
        if (held_ || next_ >= steps_.size()) return UINT64_MAX;
        return origin_ + steps_[next_].at;
    }

private:
    struct Step {
        uint64_t at;
        std::string bytes;
        bool lines, dsr, dcd;
    };
    // After every step due at the same time or earlier.
    void Add(const Step& step) {
        if (steps_.empty() || steps_.back().at <= step.at) {
            steps_.push_back(step);
            return;
        }
        auto it = steps_.begin() + static_cast<long>(next_);
        while (it != steps_.end() && it->at <= step.at) ++it;
        steps_.insert(it, step);
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    uint64_t origin_ = 0;
    bool held_ = false;
    bool attachLines_ = false, dsr_ = true, cts_ = true, dcd_ = true;
    sim::SerialWire* wire_ = nullptr;
    std::string fromPc_;
    std::vector<uint64_t> fromPcAt_;
};
