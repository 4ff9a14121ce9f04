#pragma once
#include <windows.h>

class MainWindow;

// The whole run of the program: drag and drop for the GUI thread, the main window, the message
// loop, the end. `prepare`, where given, sees the window after its creation and before it is shown.
int runProgram(HINSTANCE instance, void (*prepare)(MainWindow& window) = nullptr);
