#include "platform/sim/hostkeyboard.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

namespace sim {

namespace {

std::atomic<int> interruptsPending{0};
std::atomic<int> interruptsSeen{0};
bool terminalOpen = false;

// The terminal as found, and whether it is now in key-at-a-time mode.
struct termios found;
volatile sig_atomic_t raw = 0;

// Each key reaches the program when it is typed, unseen, as on a PC; the
// terminal still turns Ctrl-C and Ctrl-Z into signals.
void EnterKeyMode() {
    struct termios t = found;
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0) raw = 1;
}

// Async-signal-safe: also called from the signal handlers.
void RestoreTerminal() {
    if (raw == 0) return;
    raw = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &found);
}

// The signal's default action now, from inside its handler (where it is
// blocked), with the terminal as it was found.
void DefaultAction(int signo) {
    RestoreTerminal();
    signal(signo, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signo);
}

void EndBySignal(int signo) { DefaultAction(signo); }

void OnStop(int) {
    DefaultAction(SIGTSTP);
    // Continued: back to keys as they are typed.
    signal(SIGTSTP, OnStop);
    EnterKeyMode();
}

void OnInterrupt(int signo) {
    if (++interruptsSeen >= 3) EndBySignal(signo);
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
    if (!terminalOpen || tcgetattr(STDIN_FILENO, &found) != 0) return;
    // Every way out gives the terminal back as it was found.
    for (int signo : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        signal(signo, EndBySignal);
    }
    signal(SIGTSTP, OnStop);
    atexit(RestoreTerminal);
    machine.SetHostExit(RestoreTerminal);
    EnterKeyMode();
}

}  // namespace sim
