#include "picture/win32/PictureDisplay.h"

#include <utility>

#include "picture/Decoders.h"
#include "picture/win32/IconPicture.h"
#include "picture/win32/ShownPixels.h"

void PictureDisplay::show(BytesRef bytes, bool animate) {
  release();
  DecodedPicture decoded;
  if (decodePicture(bytes, animate, decoded) != DecodeStatus::decoded) return;
  if (auto* still = std::get_if<StillPicture>(&decoded)) {
    shown_ = std::move(*still);
  } else if (auto* image = std::get_if<IconImage>(&decoded)) {
    OwnedIcon icon = createIconPicture(std::move(*image));
    if (icon) shown_ = std::move(icon);
  } else {
    shown_ = Animation{std::move(std::get<PlayingGif>(decoded).animation), bytes};
  }
}

void PictureDisplay::release() {
  // The worker goes before the animation it steps.
  player_.stop();
  shown_ = std::monostate();
  forgetDrawing();
}

void PictureDisplay::forgetDrawing() { drawn_ = Drawn(); }

HICON PictureDisplay::icon() const {
  const OwnedIcon* icon = std::get_if<OwnedIcon>(&shown_);
  return icon ? icon->get() : nullptr;
}

void PictureDisplay::paint(HWND window, HDC dc, const RECT& client, Rgb background, HBRUSH backgroundBrush) {
  FillRect(dc, &client, backgroundBrush);
  if (!hasPicture()) return;
  if (auto* animation = std::get_if<Animation>(&shown_)) {
    if (paintAnimation(window, dc, client, background, *animation)) return;
    showStillInstead(animation->bytes);
    if (!hasPicture()) return;
  }
  paintStill(dc, client, background, backgroundBrush);
}

bool PictureDisplay::paintAnimation(HWND window, HDC dc, const RECT& client, Rgb background, Animation& animation) {
  if (animation.started) {
    player_.paintCurrentFrame(dc);
    return true;
  }
  // The first paint only starts the playing; the worker draws the frames from then on.
  animation.started = true;
  return player_.start(window, *animation.gif, background, client.right - client.left, client.bottom - client.top,
                       displayAverages(dc));
}

// The decoding found room for the canvas, but the first paint did not (in a 32-bit process the
// address space may be too cut up for it by then): the still picture needs a third as much, and
// shows what animate off would. Whatever the animation holds goes first.
void PictureDisplay::showStillInstead(BytesRef bytes) {
  shown_ = std::monostate();
  DecodedPicture still;
  if (decodeGif(bytes, false, still) == DecodeStatus::decoded) shown_ = std::move(std::get<StillPicture>(still));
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
  if (const OwnedIcon* icon = std::get_if<OwnedIcon>(&shown_)) {
    DrawIconEx(dc, client.left, client.top, icon->get(), width, height, 0, nullptr, DI_NORMAL);
    return;
  }
  ShownPixels shown;
  if (shown.make(std::get<StillPicture>(shown_).view(), background, width, height, averaging)) shown.draw(dc);
}
