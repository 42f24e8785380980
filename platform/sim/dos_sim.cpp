// dos.h on the simulated PC.
#include "platform/dos.h"
#include "platform/sim/platformcall.h"

int DosKeyPressed() {
    sim::Machine& m = sim::BeginCall(sim::kPoll);
    auto result = m.DosKeyStatus();
    m.EndCall();
    return result;
}

int DosStdinIsConsole() {
    sim::Machine& m = sim::BeginCall(sim::kPoll);
    auto result = m.stdinRedirected ? 0 : 1;
    m.EndCall();
    return result;
}

IntVector DosGetVector(uint8_t vector) {
    sim::Machine& m = sim::BeginCall(sim::kPoll);
    auto result = m.Vector(vector);
    m.EndCall();
    return result;
}

void DosSetVector(uint8_t vector, IntVector handler) {
    sim::Machine& m = sim::BeginCall(sim::kChange);
    m.SetVector(vector, handler);
    m.EndCall();
}

void DosGetTime(DosTime* time) {
    sim::Machine& m = sim::BeginCall(sim::kPoll);
    m.DosReadTime(time);
    m.EndCall();
}

int DosSetTime(const DosTime* time) {
    sim::Machine& m = sim::BeginCall(sim::kChange);
    auto result = m.DosWriteTime(time);
    m.EndCall();
    return result;
}

void DosGetDate(DosDate* date) {
    sim::Machine& m = sim::BeginCall(sim::kPoll);
    m.DosReadDate(date);
    m.EndCall();
}

int DosSetDate(const DosDate* date) {
    sim::Machine& m = sim::BeginCall(sim::kChange);
    auto result = m.DosWriteDate(date);
    m.EndCall();
    return result;
}

void BreakTrapInstall() {
    sim::Machine& m = sim::BeginCall(sim::kChange);
    m.InstallBreakTrap();
    m.EndCall();
}

int BreakTrapTripped() {
    sim::Machine& m = sim::BeginCall(sim::kPoll);
    auto result = m.BreakTrapInstalled() && m.BreakTrapTripped() ? 1 : 0;
    m.EndCall();
    return result;
}

void BreakTrapRemove() {
    sim::Machine& m = sim::BeginCall(sim::kChange);
    m.RemoveBreakTrap();
    m.EndCall();
}

void DosReleaseEnvironment() {
    sim::Machine& m = sim::BeginCall(sim::kChange);
    m.environmentReleased = true;
    m.EndCall();
}
