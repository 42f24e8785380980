// dos.h on the simulated PC.
#include "platform/dos.h"
#include "platform/sim/callscope.h"

using sim::CallScope;

int DosKeyPressed() {
    CallScope call(sim::kPoll);
    return call.machine().DosKeyStatus();
}

IntVector DosGetVector(uint8_t vector) {
    CallScope call(sim::kPoll);
    return call.machine().Vector(vector);
}

void DosSetVector(uint8_t vector, IntVector handler) {
    CallScope call(sim::kChange);
    call.machine().SetVector(vector, handler);
}

void DosGetTime(DosTime* time) {
    CallScope call(sim::kPoll);
    call.machine().DosReadTime(time);
}

int DosSetTime(const DosTime* time) {
    CallScope call(sim::kChange);
    return call.machine().DosWriteTime(time);
}

void DosGetDate(DosDate* date) {
    CallScope call(sim::kPoll);
    call.machine().DosReadDate(date);
}

int DosSetDate(const DosDate* date) {
    CallScope call(sim::kChange);
    return call.machine().DosWriteDate(date);
}

void BreakTrapInstall() {
    CallScope call(sim::kChange);
    call.machine().InstallBreakTrap();
}

void BreakTrapRemove() {
    CallScope call(sim::kChange);
    call.machine().RemoveBreakTrap();
}
