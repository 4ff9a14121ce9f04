// The frame stepping of a GIF that plays, on the fuzz input: enough steps to wrap round short
// streams, and a read of the canvas view's last byte after each, so that a view larger than its
// buffer shows.
#include <cstddef>
#include <cstdint>

#include "picture/GifAnimation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) return 0;
  GifAnimation animation;
  if (!animation.open(BytesRef(data, static_cast<int32_t>(size)))) return 0;
  if (!animation.start(Rgb{240, 240, 240})) return 0;
  volatile unsigned char last = 0;
  for (int frame = 0; frame < 12; ++frame) {
    animation.step();
    const PixelView canvas = animation.canvas();
    last = canvas.pixels[static_cast<size_t>(canvas.height - 1) * canvas.stride + static_cast<size_t>(canvas.width) * 3 - 1];
  }
  (void)last;
  return 0;
}
