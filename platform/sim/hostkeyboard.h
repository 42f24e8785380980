#pragma once
// The host's terminal as the simulated PC's keyboard, for the host program.
#include "platform/sim/machine.h"

namespace sim {

// From now on a Ctrl-C at the host's terminal (SIGINT) is a Ctrl-C at the
// PC's keyboard, and a line typed there (the terminal hands it over at
// Enter) is its keys, Enter as CR. The third Ctrl-C in a row ends the
// process the host's way, in case the program never looks at its keyboard.
// Keys are read only when standard input is a terminal.
void ConnectHostKeyboard(Machine& machine);

}  // namespace sim
