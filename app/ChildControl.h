// The controls that the program draws itself, Label and PictureBox: each a window of a class of its
// own at its layout's place in the parent, filled whole by every paint, so never erased first.
#pragma once
#include <windows.h>

#include <cstdint>

#include "app/Layout.h"
#include "app/WindowObject.h"

class ChildControl : public WindowObject {
 protected:
  ChildControl() = default;
  ~ChildControl() = default;

  // Hidden until the main window shows its controls; the instance is the parent's.
  bool createWindow(const wchar_t* className, HWND parent, const ControlLayout& layout, std::uint32_t style);
  // Asks for a paint of the whole control, if it has its window.
  void redrawWindow();
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  virtual void paint(HDC dc, const RECT& client) = 0;
};
