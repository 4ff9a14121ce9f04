// Windows made by C++ objects: the object rides along in the window's user data, and every
// message goes to its handleMessage. The object learns its window at WM_NCCREATE and forgets it
// at WM_NCDESTROY, so a destroyed window is never touched again.
#pragma once
#include <windows.h>

class WindowObject {
 public:
  WindowObject(const WindowObject&) = delete;
  WindowObject& operator=(const WindowObject&) = delete;

  HWND window() const { return window_; }

 protected:
  WindowObject() = default;
  // The window's last messages still reach the derived object, so it calls destroyWindow first
  // thing in its own destructor, while its members are there: this destructor would come too late.
  ~WindowObject() = default;
  void destroyWindow() {
    if (window_) DestroyWindow(window_);
  }
  // CreateWindowExW's last argument: the object as the procedure finds it again.
  void* creationParameter() { return this; }

  // Whatever it does not handle goes to DefWindowProcW.
  virtual LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

 private:
  friend LRESULT CALLBACK windowObjectProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HWND window_ = nullptr;
};

inline LRESULT CALLBACK windowObjectProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* object = static_cast<WindowObject*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    object->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
  }
  auto* object = reinterpret_cast<WindowObject*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!object) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    object->window_ = nullptr;
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return object->handleMessage(message, wParam, lParam);
}

struct WindowClassLook {
  HBRUSH background = nullptr;  // null: the window paints all of itself
  HICON largeIcon = nullptr;
  HICON smallIcon = nullptr;
};

// A class whose windows are WindowObjects. Registers once; a second registration of the same class
// counts as done.
inline bool registerWindowClass(HINSTANCE instance, const wchar_t* name, const WindowClassLook& look = {}) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowObjectProcedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = look.largeIcon;
  windowClass.hIconSm = look.smallIcon;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = look.background;
  windowClass.lpszClassName = name;
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
