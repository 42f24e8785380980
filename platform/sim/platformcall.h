#pragma once
// Opening and closing a platform call on the current machine. Not a scope
// object on purpose: a call may end the program (break, time limit, crash)
// by a longjmp, which must not skip a destructor.
#include "platform/sim/machine.h"

namespace sim {

constexpr bool kPoll = true;     // reads only
constexpr bool kChange = false;  // may change the machine

inline Machine& BeginCall(bool poll, uint64_t cycles = kCallCycles) {
    Machine& m = Machine::Current();
    m.BeginCall(poll, cycles);
    return m;
}

}  // namespace sim
