// dos.h on the simulated PC.
#include "platform/dos.h"
#include "platform/sim/platformcall.h"

int DosKeyPressed() {
    return sim::Call(sim::kPoll, [&](sim::Machine& m) { return m.DosKeyStatus(); });
}

int DosStdinIsConsole() {
    return sim::Call(sim::kPoll, [&](sim::Machine& m) { return m.stdinRedirected ? 0 : 1; });
}

IntVector DosGetVector(uint8_t vector) {
    return sim::Call(sim::kPoll, [&](sim::Machine& m) { return m.Vector(vector); });
}

void DosSetVector(uint8_t vector, IntVector handler) {
    sim::Call(sim::kChange, [&](sim::Machine& m) { m.SetVector(vector, handler); });
}

void DosGetTime(DosTime* time) {
    sim::Call(sim::kPoll, [&](sim::Machine& m) { m.DosReadTime(time); });
}

int DosSetTime(const DosTime* time) {
    return sim::Call(sim::kChange, [&](sim::Machine& m) { return m.DosWriteTime(time); });
}

void DosGetDate(DosDate* date) {
    sim::Call(sim::kPoll, [&](sim::Machine& m) { m.DosReadDate(date); });
}

int DosSetDate(const DosDate* date) {
    return sim::Call(sim::kChange, [&](sim::Machine& m) { return m.DosWriteDate(date); });
}

void BreakTrapInstall() {
    sim::Call(sim::kChange, [&](sim::Machine& m) { m.InstallBreakTrap(); });
}

int BreakTrapTripped() {
    return sim::Call(sim::kPoll, [&](sim::Machine& m) {
        return m.BreakTrapInstalled() && m.BreakTrapTripped() ? 1 : 0;
    });
}

void BreakTrapRemove() {
    sim::Call(sim::kChange, [&](sim::Machine& m) { m.RemoveBreakTrap(); });
}

void DosReleaseEnvironment() {
    sim::Call(sim::kChange, [&](sim::Machine& m) { m.environmentReleased = true; });
}
