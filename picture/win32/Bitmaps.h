// Device-independent bitmap headers for decoded pixels, so that GDI draws them as they are.
#pragma once
#include <windows.h>

#include "picture/PixelTypes.h"

// A BITMAPINFO with room for a full colour table.
struct DibHeader {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
  const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

// Top-down rows; false for bgra32, which GDI cannot take directly.
bool describeDib(const PixelView& view, DibHeader& dib);
