// The program's event handlers, as the layout binds them.
#pragma once
#include "app/Events.h"

class MainWindow;

// Makes the picture box's window the drop area; a failure is silent, and no drop then arrives.
void onMainWindowCreated(MainWindow& window, const EventArgument& unused);
void onIdentifyClicked(MainWindow& window, const EventArgument& unused);
// Reads the dropped file whole and gives it to the picture box, empty when it cannot be read.
void onFileDropped(MainWindow& window, const EventArgument& path);
