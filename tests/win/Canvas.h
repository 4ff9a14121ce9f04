// A 32-bit top-down bitmap in a memory device context, for looking at painted pixels.
#pragma once
#include <windows.h>

#include <cstdint>

#include "picture/win32/Owned.h"

class Canvas {
 public:
  Canvas(int width, int height)
      : width_(width),
        height_(height),
        dc_(CreateCompatibleDC(nullptr)),
        bitmap_(pixelsOf(dc_.get(), width, height, pixels_)),
        selected_(dc_.get(), bitmap_.get()) {}

  HDC dc() const { return dc_.get(); }
  RECT rect() const { return {0, 0, width_, height_}; }
  int width() const { return width_; }
  int height() const { return height_; }
  // As a COLORREF (0x00BBGGRR), the way GDI names colours.
  COLORREF at(int x, int y) const {
    GdiFlush();
    const std::uint32_t bgrx = pixels_[y * width_ + x];
    return RGB((bgrx >> 16) & 0xFF, (bgrx >> 8) & 0xFF, bgrx & 0xFF);
  }

 private:
  static HBITMAP pixelsOf(HDC dc, int width, int height, std::uint32_t*& pixels) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    return CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&pixels), nullptr, 0);
  }

  // In this order, so that the bitmap is put back out of the DC before either goes.
  int width_, height_;
  std::uint32_t* pixels_ = nullptr;
  OwnedDc dc_;
  OwnedBitmap bitmap_;
  SelectedObject selected_;
};

// The bounding box of the pixels that differ from the background; empty when there are none.
struct Ink {
  int left = 0, top = 0, right = -1, bottom = -1, pixels = 0;
  bool empty() const { return pixels == 0; }
  int width() const { return right - left + 1; }
};

inline Ink findInk(const Canvas& canvas, COLORREF background) {
  Ink ink;
  ink.left = canvas.width();
  ink.top = canvas.height();
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if (canvas.at(x, y) != background) {
        ++ink.pixels;
        if (x < ink.left) ink.left = x;
        if (x > ink.right) ink.right = x;
        if (y < ink.top) ink.top = y;
        if (y > ink.bottom) ink.bottom = y;
      }
  return ink;
}
