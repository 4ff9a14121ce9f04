#include "app/PictureBox.h"

#include "app/Colours.h"
#include "app/WindowObject.h"

static const wchar_t pictureBoxClassName[] = L"RetuscanPictureBox";

PictureBox::~PictureBox() {
  if (window_) DestroyWindow(window_);
  display_.release();
  if (backgroundBrush_) DeleteObject(backgroundBrush_);
}

bool PictureBox::registerWindowClass(HINSTANCE instance) {
  return ::registerWindowClass(instance, pictureBoxClassName, ownedWindowProcedure<PictureBox>);
}

bool PictureBox::create(HWND parent, const ControlLayout& layout, std::uint32_t borderStyle) {
  setBackgroundColour(backgroundColour_);
  const DWORD frame = borderStyle != 0 ? WS_BORDER : 0;
  window_ = CreateWindowExW(0, pictureBoxClassName, L"", WS_CHILD | frame, layout.left, layout.top, layout.width,
                            layout.height, parent, nullptr,
                            reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), this);
  return window_ != nullptr;
}

void PictureBox::setPicture(BytesRef bytes) {
  // The copy comes first: `bytes` may be a view of the bytes held now.
  ByteSet copy = bytesFromAddress(bytes.data, bytes.length);
  display_.release();  // a playing animation reads the held bytes until it has stopped
  heldBytes = std::move(copy);
  decodeHeldBytes();
}

ByteSet PictureBox::getPicture() const { return bytesFromAddress(bytesData(heldBytes), bytesLength(heldBytes)); }

void PictureBox::setBackgroundColour(Colour colour) {
  backgroundColour_ = colour;
  const COLORREF resolved = resolveColour(colour);
  resolvedBackground_ = {GetRValue(resolved), GetGValue(resolved), GetBValue(resolved)};
  HBRUSH brush = CreateSolidBrush(resolved);
  if (brush) {
    if (backgroundBrush_) DeleteObject(backgroundBrush_);
    backgroundBrush_ = brush;
  }
  // A playing animation's canvas was filled with the old colour: it plays again from the start.
  if (display_.animationPlaying()) decodeHeldBytes();
  redraw();
}

void PictureBox::setDisplayMode(DisplayMode mode) {
  displayMode_ = mode;
  redraw();
}

void PictureBox::setAnimate(bool animate) {
  animate_ = animate;
  decodeHeldBytes();
}

void PictureBox::decodeHeldBytes() {
  display_.show(heldBytes, animate_);
  redraw();
}

void PictureBox::redraw() {
  display_.forgetDrawing();
  if (window_) InvalidateRect(window_, nullptr, FALSE);
}

void PictureBox::onPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  RECT client;
  GetClientRect(window_, &client);
  display_.paint(window_, dc, client, resolvedBackground_, backgroundBrush_);
  EndPaint(window_, &paint);
}

void PictureBox::onDestroy() {
  display_.release();
  heldBytes.release();
}

LRESULT PictureBox::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: return 1;  // the paint fills the whole client area itself
    case WM_PAINT: onPaint(); return 0;
    case WM_DESTROY: onDestroy(); return 0;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}
