// ports.h on the simulated PC.
#include "platform/ports.h"
#include "platform/sim/callscope.h"

using sim::CallScope;

uint8_t InByte(uint16_t port) {
    CallScope call(sim::kPoll);
    return call.machine().PortIn(port);
}

void OutByte(uint16_t port, uint8_t value) {
    CallScope call(sim::kChange);
    call.machine().PortOut(port, value);
}

void InterruptsOff() {
    // An interrupt may still come in just before the cli.
    CallScope call(sim::kChange);
    call.machine().SetInterruptFlag(false);
}

void InterruptsOn() {
    sim::Machine& m = sim::Machine::Current();
    m.SetInterruptFlag(true);
    m.BeginCall(sim::kChange);  // the delivery point comes right after the sti
    m.EndCall();
}

void CpuRelax() { CallScope call(sim::kPoll); }

void SharedAccessPoint() { CallScope call(sim::kPoll, 1); }

IntVector IsrEntry(uint8_t entry, IsrBody body) {
    return sim::Machine::Current().IsrEntryFor(entry, body);
}
