/*
 * Gives each derived control a child window and answers its paint messages by handing the whole
 * client rectangle, whatever part was invalid, to the derived paint.
 */
#include "app/ChildControl.h"

#include "picture/win32/Owned.h"

bool ChildControl::createWindow(const wchar_t* className, HWND parent, const ControlLayout& layout,
                                std::uint32_t style) {
  CreateWindowExW(0, className, nullptr, WS_CHILD | style, layout.left, layout.top, layout.width, layout.height,
                  parent, nullptr, reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)),
                  creationParameter());
  // Success is read from window(), not from the handle that CreateWindowExW returns.
  return window() != nullptr;
}

void ChildControl::redrawWindow() {
  if (window()) InvalidateRect(window(), nullptr, FALSE);
}

LRESULT ChildControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      const PaintingDc dc(window());
      RECT client;
      GetClientRect(window(), &client);
      paint(dc.get(), client);
      return 0;
    }
  }
  return DefWindowProcW(window(), message, wParam, lParam);
}
