// dos.h on the simulated PC.
#include "platform/dos.h"
#include "platform/sim/platformcall.h"

#include <string>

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

int16_t DosGetEnv(const char* name, char* out, uint16_t size) {
    sim::Machine& m = sim::BeginCall(sim::kPoll);
    int16_t result = -1;
    if (size > 0) out[0] = '\0';
    std::string prefix = std::string(name) + "=";
    // Once released, the block is DOS's again and the PSP names none.
    for (const std::string& entry : m.environment) {
        if (m.environmentReleased || entry.compare(0, prefix.size(), prefix) != 0) continue;
        // A DOS environment string ends at its first NUL.
        std::string value = entry.substr(prefix.size());
        value = value.substr(0, value.find('\0'));
        if (size > 0) {
            size_t kept = value.size() < size ? value.size() : size - 1u;
            value.copy(out, kept);
            out[kept] = '\0';
            if (kept == value.size()) result = static_cast<int16_t>(kept);
        }
        break;
    }
    m.EndCall();
    return result;
}
