// PNG through libpng's simplified reader, from memory, into 8-bit blue-green-red-alpha with straight
// alpha. The flags stay 0: 16-bit samples without colour-space chunks are taken as linear light
// and converted to sRGB, so a 16-bit picture such as the placeholder comes out lighter than a
// viewer that reads its samples as sRGB shows it.
#include <png.h>

#include <cstring>
#include <utility>

#include "values/ByteReader.h"
#include "picture/Decoders.h"

namespace {

constexpr size_t signatureBytes = 8;

// libpng takes a chunk longer than its chunk limit for a benign error, which the simplified reader
// only warns of, and then allocates the declared length before it reads the chunk: a 41-byte file
// that declares a text chunk of 1.6 GB had it allocate 1.6 GB. Each chunk that libpng reads whole,
// every one before the image data, must lie within the bytes; libpng fails on the read past their
// end in any case, so the refusal only comes before the allocation. The image data is read piece
// by piece, and what follows it the simplified reader never reads.
bool chunksBeforeImageDataFit(BytesRef bytes) {
  ByteReader reader(bytes);
  reader.skip(signatureBytes);
  for (;;) {
    const uint32_t length = reader.u32be();
    const unsigned char* type = reader.take(4);
    if (reader.failed() || std::memcmp(type, "IDAT", 4) == 0) return true;  // libpng's to judge
    if (length > reader.remaining()) return false;
    reader.skip(size_t{length} + 4);  // and the CRC
  }
}

}  // namespace

DecodeStatus decodePng(BytesRef bytes, StillPicture& picture) {
  if (!chunksBeforeImageDataFit(bytes)) return DecodeStatus::malformed;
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

  StillPicture decoded;
  decoded.kind = PictureKind::png;
  decoded.width = static_cast<int32_t>(image.width);
  decoded.height = static_cast<int32_t>(image.height);
  decoded.layout = PixelLayout::bgra32;
  decoded.stride = static_cast<int32_t>(rowBytes);
  decoded.pixels = std::move(pixels);
  picture = std::move(decoded);  // replaced as a whole
  return DecodeStatus::decoded;
}
