#include "picture/win32/PictureDisplay.h"

#include <new>
#include <utility>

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
  icon_.reset();
  picture_ = DecodedPicture();
  hasPicture_ = false;
  forgetDrawing();
}

void PictureDisplay::forgetDrawing() { drawn_ = Drawn(); }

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
  OwnedDc memory(CreateCompatibleDC(dc));
  if (memory && !drawn_.bitmap) {
    OwnedBitmap bitmap(CreateCompatibleBitmap(dc, width, height));
    if (bitmap) drawn_ = {std::move(bitmap), background, averaging, width, height};
  }
  if (!memory || !drawn_.bitmap) {
    // Without room for the kept drawing, draw straight into the window.
    memory.reset();
    drawStill(dc, client, background, backgroundBrush, averaging);
    return;
  }
  // Put back before the memory DC goes, which it does first: declared after it.
  const SelectedObject selected(memory.get(), drawn_.bitmap.get());
  if (!drawingHolds) drawStill(memory.get(), client, background, backgroundBrush, averaging);
  BitBlt(dc, client.left, client.top, width, height, memory.get(), 0, 0, SRCCOPY);
}

void PictureDisplay::drawStill(HDC dc, const RECT& client, Rgb background, HBRUSH backgroundBrush, bool averaging) {
  FillRect(dc, &client, backgroundBrush);
  const int width = client.right - client.left, height = client.bottom - client.top;
  if (icon_) {
    DrawIconEx(dc, client.left, client.top, icon_.get(), width, height, 0, nullptr, DI_NORMAL);
    return;
  }
  ShownPixels shown;
  if (shown.make(viewOf(picture_), background, width, height, averaging)) shown.draw(dc);
}
