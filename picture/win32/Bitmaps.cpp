/*
 * Fills a zeroed bitmap header from a view and, for the palette layouts, copies the colour table,
 * so the view's palette must hold 256 or 2 entries.
 */
#include "picture/win32/Bitmaps.h"

#include <cstring>

bool describeDib(const PixelView& view, DibHeader& dib) {
  std::memset(&dib, 0, sizeof dib);
  dib.header.biSize = sizeof dib.header;
  dib.header.biWidth = view.width;
  // A negative height marks the rows as top-down; a positive one would draw the picture upside
  // down.
  dib.header.biHeight = -view.height;
  dib.header.biPlanes = 1;
  dib.header.biCompression = BI_RGB;
  switch (view.layout) {
    case PixelLayout::bgr24: dib.header.biBitCount = 24; return true;
    case PixelLayout::indexed8:
    case PixelLayout::mono1: {
      const int colours = view.layout == PixelLayout::indexed8 ? 256 : 2;
      dib.header.biBitCount = view.layout == PixelLayout::indexed8 ? 8 : 1;
      dib.header.biClrUsed = colours;
      static_assert(sizeof(RGBQUAD) == sizeof(PaletteEntry), "the palette is laid out as a colour table");
      std::memcpy(dib.colours, view.palette, colours * sizeof(RGBQUAD));
      return true;
    }
    case PixelLayout::bgra32: return false;
  }
  return false;
}
