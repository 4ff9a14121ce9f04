#include "app/Events.h"

#include <cstring>

#include "app/Handlers.h"

static const EventBinding bindings[] = {
    {"identifyButton", events::clicked, onIdentifyClicked},
};

void raiseEvent(MainWindow& window, const char* control, int event, TextRef argument) {
  for (const EventBinding& binding : bindings) {
    if (binding.event == event && std::strcmp(binding.control, control) == 0) {
      binding.handler(window, argument);
      return;
    }
  }
}
