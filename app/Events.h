// Events are numbered within their control's kind; the layout binds handlers to them by number.
#pragma once
#include "app/Layout.h"
#include "values/Text.h"

class MainWindow;

using EventHandler = void (*)(MainWindow& window, TextRef argument);

struct EventBinding {
  Control control;
  int event;
  EventHandler handler;
};

namespace events {
inline constexpr int created = 0;        // of the main window
inline constexpr int clicked = 0;        // of a push button
inline constexpr int filesDropped = 3;   // of the drop target
}  // namespace events

// Runs the handler bound to the control's event, if there is one, to its end.
void raiseEvent(MainWindow& window, Control control, int event, TextRef argument = nullptr);
