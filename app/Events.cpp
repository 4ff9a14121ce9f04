/*
 * Finds an event's handler by control and number together, since created and clicked are both 0;
 * the first match ends the search, and an unbound event does nothing.
 */
#include "app/Events.h"

#include "app/Handlers.h"

static const EventBinding bindings[] = {
    {Control::mainWindow, events::created, onMainWindowCreated},
    {Control::identifyButton, events::clicked, onIdentifyClicked},
    {Control::dropTarget, events::filesDropped, onFileDropped},
};

void raiseEvent(MainWindow& window, Control control, int event, const EventArgument& argument) {
  for (const EventBinding& binding : bindings) {
    if (binding.control == control && binding.event == event) {
      binding.handler(window, argument);
      return;
    }
  }
}
