// Recognition and every decoder on the fuzz input, then what the box does with the pixels: the
// average into a small target and, for a picture with alpha, the composition at full size.
#include <cstddef>
#include <cstdint>
#include <variant>

#include "picture/Averaging.h"
#include "picture/Decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) return 0;
  DecodedPicture picture;
  if (decodePicture(BytesRef(data, static_cast<int32_t>(size)), true, picture) != DecodeStatus::decoded) return 0;
  const StillPicture* still = std::get_if<StillPicture>(&picture);
  if (!still) return 0;
  const Rgb background{240, 240, 240};
  PixelBuffer shown;
  averagePixels(still->view(), background, 17, 22, shown);
  if (still->layout == PixelLayout::bgra32) composeOntoBackground(still->view(), background, shown);
  return 0;
}
