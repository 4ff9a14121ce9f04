// The program's window holding bytes without an editing trace, for the notice's end-to-end test.
#include <windows.h>

#include "app/MainWindow.h"
#include "app/Program.h"

static void holdUntouchedBytes(MainWindow& window) {
  const char untouched[] = "\xFF\xD8\xFF\xE0 a picture whose metadata names no editing program";
  window.imageBox.setPicture(BytesRef(untouched, sizeof untouched - 1));
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return runProgram(instance, holdUntouchedBytes); }
