// What the decoders make of a picture's bytes: the pixels at full size, in a layout that the
// platform can draw as it is (rows top first, each padded to a multiple of 4 bytes).
#pragma once
#include <cstdint>

#include "picture/PixelBuffer.h"

enum class PictureKind { jpeg, bmp, icon, cursor, gif, pcx256, pcxMono, png };

enum class PixelLayout {
  none,       // a GIF that plays: its images live in the animation
  bgr24,      // blue, green, red
  bgra32,     // blue, green, red, straight alpha; composed onto the background only when drawn
  indexed8,   // one palette index a pixel
  mono1,      // one bit a pixel, the leftmost in the high bit; palette entries 0 and 1
  iconImage,  // the chosen icon entry's image data, as the platform's icon facility takes it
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

// Which of the decoders' outcomes it was; the display only asks whether there is a picture, the
// tests ask why not.
enum class DecodeStatus {
  decoded,
  notRecognised,  // fewer than eight bytes, or no test of the recognition matches
  malformed,      // the data contradicts itself or its format
  unsupported,    // a well-formed variant that the box does not show (compressed BMP, say)
  truncated,      // the data ends before what it declares
  tooLarge,       // beyond the size gate, or more than the data can back
  outOfMemory,
};

struct DecodedPicture {
  PictureKind kind = PictureKind::bmp;
  int32_t width = 0, height = 0;  // for `gif`, the logical screen
  PixelLayout layout = PixelLayout::none;
  int32_t stride = 0;  // bytes per row of `pixels`
  PixelBuffer pixels;  // `iconImage`: the entry's data, `stride` unused
  PaletteEntry palette[256] = {};
  int iconBitCount = 0;   // `iconImage`: bits per pixel of the entry's bitmap; 32 for a PNG entry
  bool playsAsAnimation = false;  // `gif` with several images while animate is on
};

// A read-only view of full-size pixels in one of the drawable layouts.
struct PixelView {
  PixelLayout layout = PixelLayout::none;
  int32_t width = 0, height = 0;
  int32_t stride = 0;
  const unsigned char* pixels = nullptr;
  const PaletteEntry* palette = nullptr;  // indexed8 and mono1
};
