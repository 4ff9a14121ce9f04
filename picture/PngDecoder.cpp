// PNG through libpng's simplified reader, from memory, into 8-bit blue-green-red-alpha with straight
// alpha. The flags stay 0: 16-bit samples without colour-space chunks are taken as linear light
// and converted to sRGB, so a 16-bit picture such as the placeholder comes out lighter than a
// viewer that reads its samples as sRGB shows it.
#include <png.h>

#include <utility>

#include "picture/Decoders.h"

DecodeStatus decodePng(BytesRef bytes, DecodedPicture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // libpng frees the image itself when either call fails, and finish_read frees it in any case.
  if (!png_image_begin_read_from_memory(&image, bytes.data, static_cast<size_t>(bytes.length)))
    return DecodeStatus::malformed;
  image.format = PNG_FORMAT_BGRA;
  image.flags = 0;

  // PNG_IMAGE_SIZE works in 32 bits and wraps for large pictures, so the gate works the size
  // out in 64 bits first; below the gate the two agree.
  const uint64_t rowBytes = paddedRowBytes(image.width, 32, 4);
  const size_t byteCount = gatedByteCount(rowBytes, image.height);
  if (byteCount == 0 || byteCount != PNG_IMAGE_SIZE(image)) {
    png_image_free(&image);
    return DecodeStatus::tooLarge;
  }
  PixelBuffer pixels;
  if (!pixels.allocate(byteCount)) {
    png_image_free(&image);
    return DecodeStatus::outOfMemory;
  }
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return DecodeStatus::malformed;

  DecodedPicture decoded;
  decoded.kind = PictureKind::png;
  decoded.width = static_cast<int32_t>(image.width);
  decoded.height = static_cast<int32_t>(image.height);
  decoded.layout = PixelLayout::bgra32;
  decoded.stride = static_cast<int32_t>(rowBytes);
  decoded.pixels = std::move(pixels);
  picture = std::move(decoded);  // replaced as a whole
  return DecodeStatus::decoded;
}
