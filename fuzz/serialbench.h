#pragma once
// What the serial fuzz targets share: a far end that sends scripted bytes at
// chosen moments, the input reader that builds the script, and the open and
// close of the port with the checks on what the machine is left with.
#include <stdint.h>

#include <string>
#include <vector>

#include "fuzz/check.h"
#include "platform/sim/machine.h"
#include "serial/serialport.h"

namespace fuzz {

constexpr uint64_t kTick = sim::kCyclesPerTick;

// Reads the fuzz input front to back; past its end every read gives 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t Word() {
        uint16_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }
    // Up to the next NUL (consumed), cut to `max` characters.
    std::string Text(size_t max) {
        std::string text;
        while (at_ < size_ && data_[at_] != 0) text += static_cast<char>(data_[at_++]);
        if (at_ < size_) at_++;
        return text.substr(0, max);
    }
    size_t Left() const { return size_ - at_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The far end of the line: releases each scripted byte to the UART at its
// moment from Start (the UART then takes one character time for it) and
// keeps what the PC sent. Its modem lines stay as set. Nothing is sent
// before Start, so that every byte comes at the port's speed.
class ScriptedLine : public sim::SerialDevice {
public:
    struct Event {
        uint64_t at;
        uint8_t byte;
    };
    std::vector<Event> script;
    bool dsr = true, cts = true, dcd = true;
    std::string fromPc;

    // The rest of the input: bytes, where FEh k is a pause of k ticks before
    // the next byte (k from 1) and FEh 00 the byte FEh.
    void ReadScript(Input* in) {
        uint64_t t = 0;
        while (in->Left() > 0) {
            uint8_t b = in->Byte();
            if (b == 0xFE) {
                uint8_t k = in->Byte();
                if (k != 0) {
                    t += k * kTick;
                    continue;
                }
            }
            script.push_back({t, b});
        }
    }
    std::string Bytes() const {
        std::string bytes;
        for (const Event& e : script) bytes += static_cast<char>(e.byte);
        return bytes;
    }
    // When each byte is complete in the receiver, at a character time of
    // `charCycles`: the UART takes them one after another.
    std::vector<uint64_t> Arrivals(uint64_t charCycles) const {
        std::vector<uint64_t> done;
        uint64_t last = 0;
        for (const Event& e : script) {
            uint64_t at = origin_ + e.at;
            last = (at > last ? at : last) + charCycles;
            done.push_back(last);
        }
        return done;
    }

    void Attach(sim::SerialWire* wire) override {
        wire_ = wire;
        if (wire_ != nullptr) wire_->SetModemLines(dsr, cts, dcd, false);
    }
    void ReceivedFromPc(uint8_t byte, uint64_t) override { fromPc += static_cast<char>(byte); }
    void ControlLines(bool, bool, uint64_t) override {}
    void Start(uint64_t now) { origin_ = now; }
    void Advance(uint64_t now) override {
        while (next_ < script.size() && origin_ != UINT64_MAX && origin_ + script[next_].at <= now) {
            wire_->SendToPc(script[next_++].byte);
        }
    }
    uint64_t NextEvent() const override {
        if (next_ >= script.size() || origin_ == UINT64_MAX) return UINT64_MAX;
        return origin_ + script[next_].at;
    }

private:
    uint64_t origin_ = UINT64_MAX;
    sim::SerialWire* wire_ = nullptr;
    size_t next_ = 0;
};

// The port as the run sequence opens it: 5000-byte rings, 1200 bit/s, 8N1.
inline SerialPort* OpenPort(int16_t portNumber) {
    SerialPort* port = PortOpen(portNumber, 5000, 5000);
    FUZZ_CHECK(port != nullptr, "COM%d did not open", portNumber);
    FUZZ_CHECK(PortSetup(port, BaudCode(1200), 8, 1, 0) == 0, "COM%d: set-up failed", portNumber);
    gCurrentPort = port;
    return port;
}

inline void ClosePortAndCheck(sim::Machine* m, SerialPort* port) {
    PortClose(port);
    gCurrentPort = nullptr;
    std::string report = m->AsFoundReport();
    FUZZ_CHECK(report.empty(), "the machine after PortClose:\n%s", report.c_str());
}

}  // namespace fuzz
