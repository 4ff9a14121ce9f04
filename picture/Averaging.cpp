#include "picture/Averaging.h"

PixelView viewOf(const DecodedPicture& picture) {
  PixelView view;
  view.layout = picture.layout;
  view.width = picture.width;
  view.height = picture.height;
  view.stride = picture.stride;
  view.pixels = picture.pixels.data();
  view.palette = picture.palette;
  return view;
}

uint8_t composeChannel(uint8_t value, uint8_t alpha, uint8_t background) {
  if (alpha == 255) return value;
  const float f = alpha * 0.003921569f;
  const float mixed = f * value + (1.0f - f) * background;
  if (!(mixed > 0.0f)) return 0;
  if (mixed >= 255.0f) return 255;
  return static_cast<uint8_t>(mixed);
}

bool averagePixels(const PixelView&, Rgb, int32_t, int32_t, PixelBuffer&) { return false; }
bool composeOntoBackground(const PixelView&, Rgb, PixelBuffer&) { return false; }
