#include "app/PictureBox.h"

#include <utility>

#include "app/Colours.h"

static const wchar_t pictureBoxClassName[] = L"RetuscanPictureBox";

PictureBox::~PictureBox() { destroyWindow(); }

bool PictureBox::registerWindowClass(HINSTANCE instance) {
  return ::registerWindowClass(instance, pictureBoxClassName);
}

bool PictureBox::create(HWND parent, const ControlLayout& layout, std::uint32_t borderStyle) {
  setBackgroundColour(backgroundColour_);
  return createWindow(pictureBoxClassName, parent, layout, borderStyle != 0 ? WS_BORDER : 0);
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
  OwnedBrush brush(CreateSolidBrush(resolved));
  if (brush) backgroundBrush_ = std::move(brush);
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
  redrawWindow();
}

void PictureBox::paint(HDC dc, const RECT& client) {
  display_.paint(window(), dc, client, resolvedBackground_, backgroundBrush_.get());
}

void PictureBox::onDestroy() {
  display_.release();
  heldBytes.release();
}

LRESULT PictureBox::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    onDestroy();
    return 0;
  }
  return ChildControl::handleMessage(message, wParam, lParam);
}
