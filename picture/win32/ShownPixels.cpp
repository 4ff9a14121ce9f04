/*
 * Prepares a picture's pixels once for a given size and hands them to GDI at each draw. The view
 * that is drawn points either into the object's own buffer or at the caller's pixels.
 */
#include "picture/win32/ShownPixels.h"

#include "picture/win32/Bitmaps.h"

bool ShownPixels::make(const PixelView& source, Rgb background, int width, int height, bool averaging) {
  clear();
  averaging_ = averaging;
  width_ = width;
  height_ = height;
  if (averaging) {
    if (!averagePixels(source, background, width, height, pixels_)) return false;
    source_ = {PixelLayout::bgr24, width, height, bgr24Stride(width), pixels_.data(), nullptr};
    return true;
  }
  source_ = source;
  if (source.layout == PixelLayout::bgra32) {
    if (!composeOntoBackground(source, background, pixels_)) return false;
    source_ = {PixelLayout::bgr24, source.width, source.height, bgr24Stride(source.width), pixels_.data(), nullptr};
  }
  return true;
}

void ShownPixels::draw(HDC dc) const {
  DibHeader dib;
  if (!source_.pixels || !describeDib(source_, dib)) return;
  if (averaging_) {
    // Averaged pixels already have the target size, so they are copied one to one, all height_
    // rows in a single call.
    SetDIBitsToDevice(dc, 0, 0, width_, height_, 0, 0, 0, height_, source_.pixels, dib.info(), DIB_RGB_COLORS);
    return;
  }
  const int previousMode = SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, 0, 0, width_, height_, 0, 0, source_.width, source_.height, source_.pixels, dib.info(),
                DIB_RGB_COLORS, SRCCOPY);
  // The DC is the caller's, so its stretch mode is put back.
  SetStretchBltMode(dc, previousMode);
}

void ShownPixels::clear() {
  pixels_.release();
  source_ = {};
  width_ = height_ = 0;
}
