#include "app/Events.h"

#include "app/Handlers.h"

static const EventBinding bindings[] = {
    {Control::identifyButton, events::clicked, onIdentifyClicked},
};

void raiseEvent(MainWindow& window, Control control, int event, TextRef argument) {
  for (const EventBinding& binding : bindings) {
    if (binding.control == control && binding.event == event) {
      binding.handler(window, argument);
      return;
    }
  }
}
