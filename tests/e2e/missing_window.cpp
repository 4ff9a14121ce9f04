// The program whose main window cannot be made, for the fatal box's end-to-end test: the window's
// class is taken first, here, with a procedure that refuses every window, and the program accepts a
// class that already exists.
#include <windows.h>

#include "app/Program.h"

static LRESULT CALLBACK refuseEveryWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) return FALSE;
  return DefWindowProcW(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = refuseEveryWindow;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"RetuscanMainWindow";
  if (!RegisterClassExW(&windowClass)) return 2;
  return runProgram(instance);  // not returning: the fatal box ends the program
}
