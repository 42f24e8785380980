#pragma once
// Opening and closing a platform call on the current machine. Not a scope
// object on purpose: a call may end the program (break, time limit, crash)
// by a longjmp, which must not skip a destructor.
#include <type_traits>

#include "platform/sim/machine.h"

namespace sim {

constexpr bool kPoll = true;     // reads only
constexpr bool kChange = false;  // may change the machine

inline Machine& BeginCall(bool poll, uint64_t cycles = kCallCycles) {
    Machine& m = Machine::Current();
    m.BeginCall(poll, cycles);
    return m;
}

// One platform call: f(machine) between BeginCall and EndCall, its result
// passed on.
template <class F>
auto Call(bool poll, F f) {
    Machine& m = BeginCall(poll);
    if constexpr (std::is_void_v<decltype(f(m))>) {
        f(m);
        m.EndCall();
    } else {
        auto result = f(m);
        m.EndCall();
        return result;
    }
}

}  // namespace sim
