// The program's event handlers, as the layout binds them.
#pragma once
#include "values/Text.h"

class MainWindow;

void onIdentifyClicked(MainWindow& window, TextRef unused);
