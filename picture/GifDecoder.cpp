// The still picture: the first image, opaque, at the top-left of a picture of the logical
// screen's size; the area that it leaves uncovered, and the pixels that its data does not reach,
// hold the header's background index. With animate on, a GIF in which more than the trailer
// follows the first image gives its opened animation instead, unless what playing holds cannot be
// had: then the still picture, a byte a pixel of the screen where the canvas alone takes three.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "picture/Decoders.h"
#include "picture/GifStream.h"

namespace {

constexpr uint8_t trailer = 0x3B;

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

// Whether more than the trailer follows the first image, found without decoding it: its data
// sub-blocks are skipped. False as well when the stream holds no first image whole; the still
// picture's decoder then says why.
bool moreThanTrailerFollowsFirstImage(BytesRef bytes) {
  ByteReader reader(bytes);
  GifScreen screen;
  GifControl control;
  GifImage image;
  if (readGifScreen(reader, screen) != DecodeStatus::decoded ||
      readToNextImage(reader, screen, control, image) != GifBlock::image || !skipSubBlocks(reader))
    return false;
  return !reader.atEnd() && reader.u8() != trailer;
}

DecodeStatus decodeStill(BytesRef bytes, StillPicture& picture) {
  ByteReader reader(bytes);
  GifScreen screen;
  const DecodeStatus header = readGifScreen(reader, screen);
  if (header != DecodeStatus::decoded) return header;
  GifControl control;
  GifImage image;
  const DecodeStatus found = readFirstImage(reader, screen, control, image);
  if (found != DecodeStatus::decoded) return found;

  const uint64_t stride = paddedRowBytes(static_cast<uint32_t>(screen.width), 8, 4);
  const size_t pixelBytes = gatedByteCount(stride, static_cast<uint32_t>(screen.height));
  if (pixelBytes == 0) return DecodeStatus::tooLarge;
  StillPicture still;
  if (!still.pixels.allocate(pixelBytes)) return DecodeStatus::outOfMemory;
  const GifImageStatus drawn = drawFirstImage(reader, screen, image, still.pixels.data(), stride, pixelBytes);
  if (drawn != GifImageStatus::decoded) return firstImageStatus(drawn);

  const GifColours colours(image.table);
  for (int index = 0; index < 256; ++index) {
    const Rgb& c = colours.colour[index];
    still.palette[index] = PaletteEntry{c.blue, c.green, c.red, 0};
  }
  still.kind = PictureKind::gif;
  still.width = screen.width;
  still.height = screen.height;
  still.layout = PixelLayout::indexed8;
  still.stride = static_cast<int32_t>(stride);
  picture = std::move(still);  // replaced as a whole
  return DecodeStatus::decoded;
}

// The first image is decoded once, into the animation's own index buffer, so that nothing is held
// beside what the frames hold; the animation reads the bytes anew from its first frame on.
DecodeStatus openAnimation(BytesRef bytes, DecodedPicture& picture) {
  std::unique_ptr<GifAnimation> animation(new (std::nothrow) GifAnimation);
  if (!animation) return DecodeStatus::outOfMemory;
  if (!animation->open(bytes)) return DecodeStatus::malformed;  // the header passed before
  const DecodeStatus first = animation->checkFirstImage();
  if (first != DecodeStatus::decoded) return first;
  picture = PlayingGif{std::move(animation)};
  return DecodeStatus::decoded;
}

// Why a GIF that would play is shown still instead. The still decoder, which reads the same first
// image, then says whether there is a picture at all.
bool cannotBeHeld(DecodeStatus playing) {
  return playing == DecodeStatus::tooLarge || playing == DecodeStatus::outOfMemory;
}

}  // namespace

DecodeStatus decodeGif(BytesRef bytes, bool animate, DecodedPicture& picture) {
  if (animate && moreThanTrailerFollowsFirstImage(bytes)) {
    const DecodeStatus playing = openAnimation(bytes, picture);
    if (!cannotBeHeld(playing)) return playing;
  }
  StillPicture still;
  const DecodeStatus status = decodeStill(bytes, still);
  if (status == DecodeStatus::decoded) picture = std::move(still);
  return status;
}
