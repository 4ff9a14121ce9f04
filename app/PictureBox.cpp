#include "app/PictureBox.h"

#include "app/Colours.h"

static const wchar_t pictureBoxClassName[] = L"RetuscanPictureBox";

PictureBox::~PictureBox() {
  if (window_) DestroyWindow(window_);
}

bool PictureBox::registerWindowClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.lpszClassName = pictureBoxClassName;
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool PictureBox::create(HWND parent, const ControlLayout& layout) {
  backgroundBrush_ = CreateSolidBrush(resolveColour(backgroundColour));
  window_ = CreateWindowExW(0, pictureBoxClassName, L"", WS_CHILD, layout.left, layout.top, layout.width,
                            layout.height, parent, nullptr,
                            reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), this);
  return window_ != nullptr;
}

void PictureBox::setPicture(BytesRef bytes) {
  heldBytes.release();
  heldBytes = bytesFromAddress(bytes.data, bytes.length);
  if (window_) InvalidateRect(window_, nullptr, FALSE);
}

ByteSet PictureBox::getPicture() const { return bytesFromAddress(bytesData(heldBytes), bytesLength(heldBytes)); }

void PictureBox::onPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  RECT client;
  GetClientRect(window_, &client);
  FillRect(dc, &client, backgroundBrush_);
  EndPaint(window_, &paint);
}

void PictureBox::onDestroy() {
  heldBytes.release();
  if (backgroundBrush_) DeleteObject(backgroundBrush_);
  backgroundBrush_ = nullptr;
}

LRESULT CALLBACK PictureBox::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* box = static_cast<PictureBox*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    box->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(box));
  }
  auto* box = reinterpret_cast<PictureBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!box) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_ERASEBKGND: return 1;  // the paint fills the whole client area itself
    case WM_PAINT: box->onPaint(); return 0;
    case WM_DESTROY: box->onDestroy(); return 0;
    case WM_NCDESTROY:
      box->window_ = nullptr;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
