#pragma once
// The program driver: banner, command line, usage text, start-up.

// Everything `main` does; returns the exit status (some paths end the
// program through ProgramExit instead).
int ProgramMain(int argc, char** argv);

void ShowUsage();
