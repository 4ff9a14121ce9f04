#include "app/Program.h"

#include <ole2.h>

#include "app/FatalError.h"
#include "app/MainWindow.h"
#include "values/Memory.h"

int runProgram(HINSTANCE instance, void (*prepare)(MainWindow& window)) {
  setOutOfMemoryHandler(endForExhaustedMemory);
  OleInitialize(nullptr);
  int status = 0;
  {
    MainWindow window;
    if (!window.create(instance)) endForMissingMainWindow();
    if (prepare) prepare(window);
    window.showAfterCreated();
    status = runMessageLoop(window);
  }
  OleUninitialize();
  return status;
}
