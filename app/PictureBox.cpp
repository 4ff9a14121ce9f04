#include "app/PictureBox.h"

#include "app/Colours.h"
#include "app/WindowObject.h"

static const wchar_t pictureBoxClassName[] = L"RetuscanPictureBox";

PictureBox::~PictureBox() {
  if (window_) DestroyWindow(window_);
}

bool PictureBox::registerWindowClass(HINSTANCE instance) {
  return ::registerWindowClass(instance, pictureBoxClassName, ownedWindowProcedure<PictureBox>);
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

LRESULT PictureBox::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: return 1;  // the paint fills the whole client area itself
    case WM_PAINT: onPaint(); return 0;
    case WM_DESTROY: onDestroy(); return 0;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}
