// dos.h on the simulated PC.
#include "platform/dos.h"
#include "platform/sim/platformcall.h"

#include <string>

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

int DosRenameFile(const char* from, const char* to) {
    return sim::Call(sim::kChange, [&](sim::Machine& m) { return m.DosRename(from, to); });
}

int DosDeleteFile(const char* name) {
    return sim::Call(sim::kChange, [&](sim::Machine& m) { return m.DosDelete(name); });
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
