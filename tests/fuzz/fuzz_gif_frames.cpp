// The frame stepping of a GIF that plays, on the fuzz input.
#include <cstddef>
#include <cstdint>

#include "picture/GifAnimation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) return 0;
  GifAnimation animation;
  if (!animation.open(BytesRef(data, static_cast<int32_t>(size)))) return 0;
  if (!animation.start(Rgb{240, 240, 240})) return 0;
  for (int frame = 0; frame < 8; ++frame) animation.step();
  return 0;
}
