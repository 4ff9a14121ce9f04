// Events are numbered within their control's kind; the layout binds handlers to them by number.
#pragma once
#include "app/Layout.h"
#include "values/Text.h"

class MainWindow;

// An event's one text, by reference; a drop of one file brings its path in UTF-16 beside it, since the
// ANSI text cannot name every file.
struct EventArgument {
  TextRef text = nullptr;
  const wchar_t* widePath = nullptr;
};

using EventHandler = void (*)(MainWindow& window, const EventArgument& argument);

struct EventBinding {
  Control control;
  int event;
  EventHandler handler;
};

namespace events {
inline constexpr int created = 0;                                // of the main window
inline constexpr int clicked = 0;                                // of a push button
inline constexpr int filesDropped = dropEvents::filesDropped;    // of the drop target
}  // namespace events

// Runs the handler bound to the control's event, if there is one, to its end.
void raiseEvent(MainWindow& window, Control control, int event, const EventArgument& argument = {});
