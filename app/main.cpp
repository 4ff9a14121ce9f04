#include <windows.h>

#include "app/Program.h"

// Takes no command line: any arguments given are ignored.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return runProgram(instance); }
