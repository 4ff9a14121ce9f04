// What the decoders make of a picture's bytes: one of the things that the box can show.
#pragma once
#include <cstdint>
#include <memory>
#include <variant>

#include "picture/DecodeStatus.h"
#include "picture/GifAnimation.h"
#include "picture/PixelBuffer.h"
#include "picture/PixelTypes.h"

// A still picture's pixels at full size, drawn as they are.
struct StillPicture {
  PictureKind kind = PictureKind::bmp;
  int32_t width = 0, height = 0;  // for `gif`, the logical screen
  PixelLayout layout = PixelLayout::bgr24;
  int32_t stride = 0;  // bytes per row of `pixels`
  PixelBuffer pixels;
  PaletteEntry palette[256] = {};  // indexed8 and mono1

  PixelView view() const { return PixelView{layout, width, height, stride, pixels.data(), palette}; }
};

// The chosen icon or cursor entry, as the platform's icon is made of it: a bitmap entry's data, which
// the platform's icon facility reads as it is, or a PNG entry's decoded pixels.
struct IconImage {
  PictureKind kind = PictureKind::icon;  // or `cursor`
  int32_t width = 0, height = 0;         // the entry's image, without its mask
  int bitCount = 0;                      // of the entry's bitmap; 32 for a PNG entry
  PixelBuffer bitmapEntry;               // as the file holds it; empty for a PNG entry
  PixelBuffer pngPixels;                 // bgra32, straight alpha, rows top first, 4 × width bytes each

  PixelView pngView() const { return PixelView{PixelLayout::bgra32, width, height, 4 * width, pngPixels.data(), nullptr}; }
};

// A GIF of several images while animate is on: its first image checked, its canvas not yet made
// (the background is the display's). It reads the bytes that it was decoded from.
struct PlayingGif {
  std::unique_ptr<GifAnimation> animation;
};

using DecodedPicture = std::variant<StillPicture, IconImage, PlayingGif>;
