// Pixels as the box shows them at its size: averaged by the program on displays of more than
// 16 bits of colour, stretched by GDI dropping rows and columns on the others. Made once, drawn
// as often as needed.
#pragma once
#include <windows.h>

#include "picture/Averaging.h"

// GDI's own HALFTONE does not average under Wine, so averaging is the program's.
inline bool displayAverages(HDC dc) { return GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) > 16; }

class ShownPixels {
 public:
  // `source` must stay unchanged until the next make or until nothing more is drawn.
  bool make(const PixelView& source, Rgb background, int width, int height, bool averaging);
  // Over the area from (0, 0) at the size given to make.
  void draw(HDC dc) const;
  void clear();

 private:
  bool averaging_ = false;
  int width_ = 0, height_ = 0;
  PixelView source_;    // what is stretched when rows and columns are dropped
  PixelBuffer pixels_;  // the averaged image, or a bgra32 source composed onto the background
};
