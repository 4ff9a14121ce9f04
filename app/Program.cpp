#include "app/Program.h"

#include "app/FatalError.h"
#include "app/MainWindow.h"
#include "picture/win32/Owned.h"
#include "values/Memory.h"

int runProgram(HINSTANCE instance, void (*prepare)(MainWindow& window)) {
  setOutOfMemoryHandler(endForExhaustedMemory);
  // Declared before the window, so it is shut down after the window is gone.
  const OleSession dragAndDrop;
  MainWindow window;
  if (!window.create(instance)) endForMissingMainWindow();
  if (prepare) prepare(window);
  window.showAfterCreated();
  return runMessageLoop(window);
}
