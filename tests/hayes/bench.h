#pragma once
// A bench for the modem: a wire that delivers bytes one character time
// apart, a remote side that records and can be scripted, and a clock that
// moves only from one event of the modem to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sim/hayes.h"

namespace hayes_test {

constexpr uint64_t C = sim::kCyclesPerSecond;
constexpr uint64_t kChar = C / 120;  // 10 bits at 1200 bit/s

constexpr uint64_t Ms(uint64_t ms) { return ms * C / 1000; }

class FakeWire : public sim::SerialWire {
public:
    struct Byte {
        uint64_t doneAt;  // when the UART has it
        uint8_t value;
    };
    uint64_t now = 0;
    std::vector<Byte> bytes;
    size_t maxPending = 0;
    struct Lines {
        uint64_t at;
        bool dsr, cts, dcd, ri;
    };
    std::vector<Lines> lines;

    void SendToPc(uint8_t byte) override {
        const uint64_t start = bytes.empty() ? now : std::max(now, bytes.back().doneAt);
        bytes.push_back({start + kChar, byte});
        maxPending = std::max(maxPending, PendingToPc());
    }
    size_t PendingToPc() const override {
        size_t n = 0;
        for (auto it = bytes.rbegin(); it != bytes.rend() && it->doneAt > now; ++it) n++;
        return n;
    }
    void SetModemLines(bool dsr, bool cts, bool dcd, bool ri) override {
        lines.push_back({now, dsr, cts, dcd, ri});
    }
    uint64_t Now() const override { return now; }

    // What the PC has received by now.
    std::string Received() const {
        std::string s;
        for (const Byte& b : bytes) {
            if (b.doneAt <= now) s.push_back(static_cast<char>(b.value));
        }
        return s;
    }
    bool Dcd() const { return !lines.empty() && lines.back().dcd; }
};

class FakeService : public sim::RemoteService {
public:
    struct Send {
        uint64_t at;
        std::string bytes;
        bool drop;
    };
    std::vector<Send> script;  // times from the answer
    size_t next = 0;
    sim::CallLine* line = nullptr;
    int answers = 0;
    uint64_t answeredAt = 0;
    int hungUp = 0;
    uint64_t hungUpAt = 0;
    std::string received;
    std::vector<uint64_t> receivedAt;

    void Answered(sim::CallLine* l, uint64_t now) override {
        line = l;
        answers++;
        answeredAt = now;
        next = 0;
    }
    void ReceivedFromCaller(uint8_t byte, uint64_t now) override {
        received.push_back(static_cast<char>(byte));
        receivedAt.push_back(now);
    }
    void CallerHungUp(uint64_t now) override {
        line = nullptr;
        hungUp++;
        hungUpAt = now;
    }
    void Advance(uint64_t now) override {
        while (line != nullptr && next < script.size() && answeredAt + script[next].at <= now) {
            const Send s = script[next++];
            for (char c : s.bytes) line->SendToCaller(static_cast<uint8_t>(c));
            if (s.drop) {
                sim::CallLine* l = line;
                line = nullptr;
                l->Drop();
            }
        }
    }
    uint64_t NextEvent() const override {
        if (line == nullptr || next >= script.size()) return UINT64_MAX;
        return answeredAt + script[next].at;
    }
};

class Bench {
public:
    explicit Bench(const sim::HayesScenario& scenario = sim::HayesScenario()) : modem(scenario) {
        modem.Attach(&wire);
        modem.SetRemoteService(&service);
    }

    // Moves time to t, stopping at every event the modem asks for.
    void RunUntil(uint64_t t) {
        t = std::max(t, wire.now);
        for (int guard = 0; guard < 10000000; guard++) {
            const uint64_t next = std::max(modem.NextEvent(), wire.now);
            if (next > t) break;
            if (next == wire.now && guard > 0 && next == last_) {
                ADD_FAILURE() << "the modem asks for the same instant again: " << next;
                return;
            }
            last_ = next;
            wire.now = next;
            modem.Advance(next);
        }
        wire.now = t;
        modem.Advance(t);
    }
    void RunFor(uint64_t d) { RunUntil(wire.now + d); }

    // The PC sends text, a byte every `spacing` (a character time: back to
    // back), the first one `spacing` from now.
    void Type(const std::string& text, uint64_t spacing = kChar) {
        for (char c : text) {
            RunFor(spacing);
            modem.ReceivedFromPc(static_cast<uint8_t>(c), wire.now);
        }
    }

    // Everything the PC received since the last call, once the modem and
    // the wire have passed on all they hold.
    std::string Take() {
        for (int i = 0; i < 1000000 && (modem.backlog() > 0 || wire.PendingToPc() > 0); i++) {
            RunFor(kChar);
        }
        const std::string all = wire.Received();
        const std::string s = all.substr(taken_);
        taken_ = all.size();
        return s;
    }

    // Echo off and short tones, then the dial line; gives the time at which
    // the modem received its CR.
    uint64_t Dial(const std::string& setup = "ATE0S11=50\r",
                  const std::string& dial = "ATDT123\r") {
        Type(setup);
        Take();
        Type(dial);
        return wire.now;
    }

    FakeWire wire;
    FakeService service;
    sim::HayesModem modem;

private:
    size_t taken_ = 0;
    uint64_t last_ = UINT64_MAX;
};

}  // namespace hayes_test
