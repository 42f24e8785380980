// ports.h on the simulated PC.
#include "platform/ports.h"
#include "platform/sim/platformcall.h"

uint8_t InByte(uint16_t port) {
    return sim::Call(sim::kPoll, [&](sim::Machine& m) { return m.PortIn(port); });
}

void OutByte(uint16_t port, uint8_t value) {
    sim::Call(sim::kChange, [&](sim::Machine& m) { m.PortOut(port, value); });
}

void InterruptsOff() {
    // An interrupt may still come in just before the cli.
    sim::Machine& m = sim::BeginCall(sim::kChange);
    m.SetInterruptFlag(false);
    m.EndCall();
}

void InterruptsOn() {
    sim::Machine& m = sim::Machine::Current();
    m.SetInterruptFlag(true);
    m.BeginCall(sim::kChange);  // the delivery point comes right after the sti
    m.EndCall();
}

void CpuRelax() { sim::BeginCall(sim::kPoll).EndCall(); }

void SharedAccessPoint() { sim::BeginCall(sim::kPoll, 1).EndCall(); }

IntVector IsrEntry(uint8_t entry, IsrBody body) {
    return sim::Machine::Current().IsrEntryFor(entry, body);
}
