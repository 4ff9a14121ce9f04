// The scaling that the box uses on displays of more than 16 bits of colour: each target pixel is
// the area-weighted mean of the source pixels under it, with fractional weights at the edges, on
// both axes, enlargement included, rounded to nearest. The platform's own averaging is not relied
// on (Wine's HALFTONE does not average).
#pragma once
#include <cstdint>

#include "picture/PixelBuffer.h"
#include "picture/PixelTypes.h"

// A PNG pixel on the background, channel by channel: f = alpha × 0.003921569 in single
// precision, then f × value + (1 − f) × background, truncated towards zero and clamped to
// 0..255. A pixel whose alpha is 255 is left as it is.
uint8_t composeChannel(uint8_t value, uint8_t alpha, uint8_t background);

// Fills `target` with a `targetWidth` × `targetHeight` bgr24 image (rows top first, each padded
// to 4 bytes), the area-weighted mean of `source`; a bgra32 source is composed onto `background`
// first. False when a size is not positive or the target cannot be had.
bool averagePixels(const PixelView& source, Rgb background, int32_t targetWidth, int32_t targetHeight,
                   PixelBuffer& target);

// A bgr24 copy of a bgra32 source composed onto `background`, at full size.
bool composeOntoBackground(const PixelView& source, Rgb background, PixelBuffer& target);

inline int32_t bgr24Stride(int32_t width) { return (width * 3 + 3) & ~3; }
