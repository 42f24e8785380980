#pragma once
// What the serial fuzz targets share: the input reader, the script it makes
// for the test kit's ScriptedLine, and the open and close of the port with
// the checks on what the machine is left with.
#include <stdint.h>

#include <string>
#include <vector>

#include "fuzz/check.h"
#include "platform/sim/machine.h"
#include "serial/serialport.h"
#include "tests/support/scriptedline.h"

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

// The rest of the input as the far end's script: bytes, where FEh k is a
// pause of k ticks before the next byte (k from 1) and FEh 00 the byte FEh.
// The line holds them until Start.
inline void ReadScript(Input* in, ScriptedLine* line) {
    line->Hold();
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
        line->At(t, std::string(1, static_cast<char>(b)));
    }
}

// The port as the run sequence opens it: 5000-byte rings, 1200 bit/s, 8N1.
inline SerialPort* OpenPort(int16_t portNumber) {
    SerialPort* port = PortOpen(portNumber, 5000, 5000);
    FUZZ_CHECK(port != nullptr, "COM%d did not open", portNumber);
    FUZZ_CHECK(PortSetup(port, BaudCode(1200), 8, 1, 0) == 0, "COM%d: set-up failed", portNumber);
    gCurrentPort = port;
    return port;
}

// The port opened as above and the line's script started from now; the
// port's character time in *charCycles.
inline SerialPort* OpenPortAndStart(sim::Machine* m, ScriptedLine* line, int16_t portNumber,
                                    uint64_t* charCycles) {
    SerialPort* port = OpenPort(portNumber);
    *charCycles = (portNumber == 1 ? m->com1 : m->com2).CharCycles();
    line->Start(m->Now());
    return port;
}

inline void ClosePortAndCheck(sim::Machine* m, SerialPort* port) {
    PortClose(port);
    gCurrentPort = nullptr;
    std::string report = m->AsFoundReport();
    FUZZ_CHECK(report.empty(), "the machine after PortClose:\n%s", report.c_str());
}

}  // namespace fuzz
