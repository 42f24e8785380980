#pragma once
// The host's terminal as the simulated PC's keyboard, for the host program.
#include "platform/sim/machine.h"

namespace sim {

// From now on a Ctrl-C at the host's terminal (SIGINT) is a Ctrl-C at the
// PC's keyboard, and each key typed there is a key on the PC's keyboard as
// soon as it is typed, Enter as CR: the terminal is put in non-canonical
// mode without echo, and given back as it was found on every way out (exit,
// a fatal signal, Ctrl-Z). The third Ctrl-C ends the process the host's way,
// in case the program never looks at its keyboard. Keys are read only when
// standard input is a terminal.
void ConnectHostKeyboard(Machine& machine);

}  // namespace sim
