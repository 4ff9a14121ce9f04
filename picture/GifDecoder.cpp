// The still picture: the first image, opaque, at the top-left of a picture of the logical
// screen's size; the area that it leaves uncovered, and the pixels that its data does not reach,
// hold the header's background index.
#include <algorithm>
#include <cstring>
#include <utility>

#include "picture/Decoders.h"
#include "picture/GifStream.h"

namespace {

constexpr uint8_t trailer = 0x3B;

DecodeStatus stillStatus(GifImageStatus status) {
  switch (status) {
    case GifImageStatus::decoded: return DecodeStatus::decoded;
    case GifImageStatus::codeSizeRefused:
    case GifImageStatus::codePastTable:
    case GifImageStatus::indexAboveAnyTable: return DecodeStatus::malformed;
    case GifImageStatus::notBackedByData: return DecodeStatus::tooLarge;
    case GifImageStatus::truncated: return DecodeStatus::truncated;
    case GifImageStatus::outOfMemory: return DecodeStatus::outOfMemory;
  }
  return DecodeStatus::malformed;
}

// Decodes the first image into `pixels` (rows of `stride` bytes, the screen's height).
GifImageStatus drawFirstImage(ByteReader& reader, const GifScreen& screen, const GifImage& image,
                              unsigned char* pixels, size_t stride, size_t pixelBytes) {
  const size_t imagePixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  size_t produced = 0;
  // The usual file: one image that fills the screen row for row, decoded in place.
  const bool inPlace = !image.interlaced && static_cast<size_t>(image.width) == stride && image.height <= screen.height;
  if (inPlace || imagePixels == 0) {
    const GifImageStatus status = decodeGifImage(reader, image, pixels, produced);
    std::memset(pixels + produced, screen.backgroundIndex, pixelBytes - produced);
    return status;
  }
  // Held beside the picture's pixels, and passing the gate with them.
  const size_t decodedBytes =
      gatedByteCountBeside(static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height), pixelBytes);
  if (decodedBytes == 0) return GifImageStatus::notBackedByData;
  PixelBuffer decoded;
  if (!decoded.allocate(decodedBytes)) return GifImageStatus::outOfMemory;
  const GifImageStatus status = decodeGifImage(reader, image, decoded.data(), produced);
  if (status != GifImageStatus::decoded) return status;
  std::memset(decoded.data() + produced, screen.backgroundIndex, imagePixels - produced);
  std::memset(pixels, screen.backgroundIndex, pixelBytes);
  const size_t columns = static_cast<size_t>(std::min(image.width, screen.width));
  forEachGifRow(image.height, image.interlaced, [&](int32_t stored, int32_t row) {
    if (row < screen.height)
      std::memcpy(pixels + static_cast<size_t>(row) * stride, decoded.data() + static_cast<size_t>(stored) * image.width,
                  columns);
  });
  return status;
}

}  // namespace

DecodeStatus decodeGif(BytesRef bytes, bool animate, DecodedPicture& picture) {
  ByteReader reader(bytes);
  GifScreen screen;
  const DecodeStatus header = readGifScreen(reader, screen);
  if (header != DecodeStatus::decoded) return header;

  GifControl control;
  GifImage image;
  switch (readToNextImage(reader, screen, control, image)) {
    case GifBlock::image: break;
    // From the first block to the stream's restart without an image: a whole pass, no picture.
    case GifBlock::restart: return DecodeStatus::malformed;
    case GifBlock::stop: return reader.failed() ? DecodeStatus::truncated : DecodeStatus::malformed;
  }
  const GifImageStatus check = checkGifImage(image, reader.remaining());
  if (check != GifImageStatus::decoded) return stillStatus(check);

  const uint64_t stride = paddedRowBytes(static_cast<uint32_t>(screen.width), 8, 4);
  const size_t pixelBytes = gatedByteCount(stride, static_cast<uint32_t>(screen.height));
  if (pixelBytes == 0) return DecodeStatus::tooLarge;
  PixelBuffer pixels;
  if (!pixels.allocate(pixelBytes)) return DecodeStatus::outOfMemory;
  const GifImageStatus drawn = drawFirstImage(reader, screen, image, pixels.data(), stride, pixelBytes);
  if (drawn != GifImageStatus::decoded) return stillStatus(drawn);

  ByteReader next = reader;
  const bool nothingButTrailerFollows = next.atEnd() || next.u8() == trailer;
  picture.kind = PictureKind::gif;
  picture.width = screen.width;
  picture.height = screen.height;
  picture.iconBitCount = 0;
  if (animate && !nothingButTrailerFollows) {
    picture.layout = PixelLayout::none;
    picture.stride = 0;
    picture.pixels.release();
    picture.playsAsAnimation = true;
    return DecodeStatus::decoded;
  }
  const GifColours colours(image.table);
  for (int index = 0; index < 256; ++index) {
    const Rgb& c = colours.colour[index];
    picture.palette[index] = PaletteEntry{c.blue, c.green, c.red, 0};
  }
  picture.layout = PixelLayout::indexed8;
  picture.stride = static_cast<int32_t>(stride);
  picture.pixels = std::move(pixels);
  picture.playsAsAnimation = false;
  return DecodeStatus::decoded;
}
