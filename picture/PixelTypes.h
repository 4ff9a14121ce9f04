// The kinds of picture and the pixel layouts that the platform can draw as they are (rows top
// first, each padded to a multiple of 4 bytes), with a read-only view of pixels in one of them.
#pragma once
#include <cstdint>

enum class PictureKind { jpeg, bmp, icon, cursor, gif, pcx256, pcxMono, png };

enum class PixelLayout {
  bgr24,     // blue, green, red
  bgra32,    // blue, green, red, straight alpha; composed onto the background only when drawn
  indexed8,  // one palette index a pixel
  mono1,     // one bit a pixel, the leftmost in the high bit; palette entries 0 and 1
};

// As in a device-independent bitmap's colour table.
struct PaletteEntry {
  uint8_t blue, green, red, reserved;
};

struct Rgb {
  uint8_t red, green, blue;
  bool operator==(const Rgb& other) const {
    return red == other.red && green == other.green && blue == other.blue;
  }
};

struct PixelView {
  PixelLayout layout = PixelLayout::bgr24;
  int32_t width = 0, height = 0;
  int32_t stride = 0;
  const unsigned char* pixels = nullptr;
  const PaletteEntry* palette = nullptr;  // indexed8 and mono1
};
