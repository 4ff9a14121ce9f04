#include "picture/win32/PictureDisplay.h"

#include <new>

#include "picture/Decoders.h"
#include "picture/win32/IconPicture.h"
#include "picture/win32/ShownPixels.h"

void PictureDisplay::show(BytesRef bytes, bool animate) {
  release();
  if (decodePicture(bytes, animate, picture_) != DecodeStatus::decoded) return;
  if (picture_.layout == PixelLayout::iconImage) {
    icon_ = createIconPicture(picture_);
    picture_.pixels.release();  // the icon holds its own copy
    if (!icon_) return;
  }
  if (picture_.playsAsAnimation) {
    animation_.reset(new (std::nothrow) GifAnimation);
    if (!animation_ || !animation_->open(bytes)) {
      animation_.reset();
      return;
    }
    animationState_ = Animation::notStarted;
  }
  hasPicture_ = true;
}

void PictureDisplay::release() {
  player_.stop();
  animation_.reset();
  animationState_ = Animation::none;
  if (icon_) DestroyIcon(icon_);
  icon_ = nullptr;
  picture_ = DecodedPicture();
  hasPicture_ = false;
  forgetDrawing();
}

void PictureDisplay::forgetDrawing() {
  if (drawn_.bitmap) DeleteObject(drawn_.bitmap);
  drawn_ = Drawn();
}

void PictureDisplay::paint(HWND window, HDC dc, const RECT& client, Rgb background, HBRUSH backgroundBrush) {
  FillRect(dc, &client, backgroundBrush);
  if (!hasPicture_) return;
  switch (animationState_) {
    case Animation::none: paintStill(dc, client, background, backgroundBrush); return;
    case Animation::notStarted:
      // The first paint only starts the playing; the worker draws the frames from then on.
      animationState_ = Animation::started;
      player_.start(window, *animation_, background, client.right - client.left, client.bottom - client.top,
                    displayAverages(dc));
      return;
    case Animation::started: player_.paintCurrentFrame(dc); return;
  }
}

void PictureDisplay::paintStill(HDC dc, const RECT& client, Rgb background, HBRUSH backgroundBrush) {
  const int width = client.right - client.left, height = client.bottom - client.top;
  const bool averaging = displayAverages(dc);
  const bool drawingHolds = drawn_.bitmap && drawn_.background == background && drawn_.averaging == averaging &&
                            drawn_.width == width && drawn_.height == height;
  if (!drawingHolds) forgetDrawing();
  HDC memory = CreateCompatibleDC(dc);
  if (memory && !drawn_.bitmap) {
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    if (bitmap) drawn_ = {bitmap, background, averaging, width, height};
  }
  if (!memory || !drawn_.bitmap) {
    // Without room for the kept drawing, draw straight into the window.
    if (memory) DeleteDC(memory);
    drawStill(dc, client, background, backgroundBrush, averaging);
    return;
  }
  HGDIOBJ previous = SelectObject(memory, drawn_.bitmap);
  if (!drawingHolds) drawStill(memory, client, background, backgroundBrush, averaging);
  BitBlt(dc, client.left, client.top, width, height, memory, 0, 0, SRCCOPY);
  SelectObject(memory, previous);
  DeleteDC(memory);
}

void PictureDisplay::drawStill(HDC dc, const RECT& client, Rgb background, HBRUSH backgroundBrush, bool averaging) {
  FillRect(dc, &client, backgroundBrush);
  const int width = client.right - client.left, height = client.bottom - client.top;
  if (icon_) {
    DrawIconEx(dc, client.left, client.top, icon_, width, height, 0, nullptr, DI_NORMAL);
    return;
  }
  ShownPixels shown;
  if (shown.make(viewOf(picture_), background, width, height, averaging)) shown.draw(dc);
}
