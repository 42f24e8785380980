// The program's entry on both PCs.
#include "app/driver.h"
#include "platform/crt.h"

int main(int argc, char** argv) { ProgramExit(ProgramMain(argc, argv)); }
