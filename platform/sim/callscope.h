#pragma once
// A platform call on the current machine, from its start to its return.
#include "platform/sim/machine.h"

namespace sim {

class CallScope {
public:
    explicit CallScope(bool poll, uint64_t cycles = kCallCycles) : m_(Machine::Current()) {
        m_.BeginCall(poll, cycles);
    }
    ~CallScope() { m_.EndCall(); }
    Machine& machine() { return m_; }

private:
    Machine& m_;
};

constexpr bool kPoll = true;     // reads only
constexpr bool kChange = false;  // may change the machine

}  // namespace sim
