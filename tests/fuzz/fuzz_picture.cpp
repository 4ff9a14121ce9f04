// Recognition and every decoder on the fuzz input.
#include <cstddef>
#include <cstdint>

#include "picture/Decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) return 0;
  DecodedPicture picture;
  decodePicture(BytesRef(data, static_cast<int32_t>(size)), true, picture);
  return 0;
}
