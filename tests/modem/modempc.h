#pragma once
// The dialogue's tests run the program's functions straight on a simulated
// PC with COM1 open at 1200 bit/s, as the run sequence leaves it. What is
// on the far end is up to each test: nothing, a Hayes modem, or a script.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/parmfile.h"
#include "app/settings.h"
#include "platform/ports.h"
#include "platform/sim/machine.h"
#include "serial/serialport.h"

namespace modem_test {

constexpr uint64_t kTick = sim::kCyclesPerTick;
constexpr uint64_t kSecond = sim::kCyclesPerSecond;

// A far end that hands bytes to the wire at chosen virtual times (the UART
// then receives them one character time apart) and keeps what the PC sent.
class ScriptedLine : public sim::SerialDevice {
public:
    void At(uint64_t time, const std::string& bytes) {
        auto it = steps_.begin() + static_cast<long>(next_);
        while (it != steps_.end() && it->at <= time) ++it;
        steps_.insert(it, {time, bytes});
    }
    std::string FromPc() const { return fromPc_; }

    void Attach(sim::SerialWire* wire) override { wire_ = wire; }
    void ReceivedFromPc(uint8_t byte, uint64_t) override { fromPc_ += static_cast<char>(byte); }
    void ControlLines(bool, bool, uint64_t) override {}
    void Advance(uint64_t now) override {
        while (next_ < steps_.size() && steps_[next_].at <= now) {
            for (char c : steps_[next_].bytes) wire_->SendToPc(static_cast<uint8_t>(c));
            next_++;
        }
    }
    uint64_t NextEvent() const override {
        return next_ < steps_.size() ? steps_[next_].at : UINT64_MAX;
    }

private:
    struct Step {
        uint64_t at;
        std::string bytes;
    };
    std::vector<Step> steps_;
    size_t next_ = 0;
    sim::SerialWire* wire_ = nullptr;
    std::string fromPc_;
};

class ModemPc : public ::testing::Test {
protected:
    void SetUp() override {
        ParmTableReset();
        gSettings = {1, -5, 0, 540};
        gCurrentPort = PortOpen(1, 5000, 5000);
        ASSERT_NE(gCurrentPort, nullptr);
        PortSetup(gCurrentPort, BaudCode(1200), 8, 1, 0);
        m.AdvanceBy(kTick / 4);  // the set-up's transmitter interrupt is over
        m.console.clear();
    }
    void TearDown() override {
        if (gCurrentPort != nullptr) PortClose(gCurrentPort);
        gCurrentPort = nullptr;
        ParmTableReset();
        gSettings = {1, -5, 0, 540};
    }

    static void SetParm(const char* key, const std::string& value) {
        for (ParmEntry* row = ParmTable; row->key != nullptr; row++) {
            if (strcmp(row->key, key) != 0) continue;
            ASSERT_LT(value.size(), row->size) << key;
            memcpy(row->value, value.c_str(), value.size() + 1);
            return;
        }
        FAIL() << "no parameter " << key;
    }

    // What is waiting in the receive ring, left there.
    std::string RingText() {
        std::string s;
        const ByteRing& r = gCurrentPort->rx;
        for (uint8_t* p = r.out; p != r.in; p = p + 1 == r.end ? r.start : p + 1) {
            s += static_cast<char>(*p);
        }
        return s;
    }

    void Dsr(bool on, bool dcd = false) { m.com1.ForceModemLines(on, true, dcd, false); }
    // With OUT2 clear the UART's interrupt never reaches the PIC, so the
    // transmit ring never drains past the byte in the holding register.
    void CutIrqLine() { OutByte(gCurrentPort->base + kUartModemControl, 0x03); }

    uint32_t Ticks() const { return m.TickCount(); }

    sim::Machine m;
};

}  // namespace modem_test
