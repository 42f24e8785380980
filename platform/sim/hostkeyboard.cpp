#include "platform/sim/hostkeyboard.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace sim {

namespace {

std::atomic<int> interruptsPending{0};
std::atomic<int> interruptsSeen{0};
bool terminalOpen = false;

void OnInterrupt(int) {
    if (++interruptsSeen >= 3) signal(SIGINT, SIG_DFL);
    interruptsPending++;
}

void PollHost(Machine& machine) {
    while (interruptsPending > 0) {
        interruptsPending--;
        machine.PressCtrlCAt(machine.Now());
    }
    if (!terminalOpen) return;
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    char keys[64];
    ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
    if (n <= 0) {
        terminalOpen = false;
        return;
    }
    for (ssize_t i = 0; i < n; i++) {
        machine.PressKeyAt(machine.Now(), keys[i] == '\n' ? '\r' : static_cast<uint8_t>(keys[i]));
    }
}

}  // namespace

void ConnectHostKeyboard(Machine& machine) {
    terminalOpen = isatty(STDIN_FILENO) != 0;
    signal(SIGINT, OnInterrupt);
    machine.SetHostInput(PollHost);
}

}  // namespace sim
