/*
 * Splits a PNG into chunks and turns its compressed image data into pixels, in two independent
 * steps. The first records only types, offsets and CRC results; the caller takes the size and the
 * joined IDAT data from them for the second. That one inflates and unfilters everything on
 * construction, so a pixel lookup is plain indexing. Malformed input ends in an exception, except
 * a wrong CRC, which is only recorded.
 */
#include "PngReading.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

namespace {
const char signature[] = "\x89PNG\r\n\x1a\n";
constexpr std::size_t bytesPerPixel = 6;     // three 16-bit samples
constexpr std::uint32_t largestSide = 1 << 16;  // keeps the row arithmetic far from overflow

// Picks the neighbour closest to left + up - upLeft, with ties going to left, then up. For 10, 20
// and 15 the estimate is 15, so upLeft is chosen.
std::uint8_t paeth(int left, int up, int upLeft) {
  const int p = left + up - upLeft;
  const int toLeft = std::abs(p - left), toUp = std::abs(p - up), toUpLeft = std::abs(p - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<std::uint8_t>(left);
  return static_cast<std::uint8_t>(toUp <= toUpLeft ? up : upLeft);
}
}  // namespace

PngChunkList readPngChunks(const AssetReader& file) {
  if (file.text(0, 8) != std::string(signature, 8)) throw std::runtime_error("not a PNG signature");
  PngChunkList list;
  std::size_t at = 8;
  while (at < file.size()) {
    PngChunk chunk;
    chunk.length = file.be32(at);
    chunk.type = file.text(at + 4, 4);
    chunk.dataAt = at + 8;
    // Read before the data is touched: a length that runs past the end of the file throws here.
    const std::uint32_t storedCrc = file.be32(chunk.dataAt + chunk.length);
    // The CRC covers the 4 type bytes and the data, but not the length field.
    const uLong crc = crc32(0L, file.span(at + 4, 4 + std::size_t{chunk.length}), 4 + chunk.length);
    chunk.crcMatches = crc == storedCrc;
    list.chunks.push_back(chunk);
    at = chunk.dataAt + chunk.length + 4;
    if (chunk.type == "IEND") break;
  }
  list.end = at;
  return list;
}

Rgb16Image::Rgb16Image(const std::vector<std::uint8_t>& zlibStream, std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height) {
  if (width == 0 || height == 0 || width > largestSide || height > largestSide)
    throw std::runtime_error("image size out of range");
  const std::size_t rowSize = width * bytesPerPixel;
  // Each row has one filter byte in front: at 160 x 220 that is 961 * 220 = 211420 bytes.
  std::vector<std::uint8_t> filtered((rowSize + 1) * height);
  uLongf produced = static_cast<uLongf>(filtered.size());
  uLong consumed = static_cast<uLong>(zlibStream.size());
  // uncompress2 sets consumed to the input bytes it used, so extra data after the stream is caught
  // too.
  if (uncompress2(filtered.data(), &produced, zlibStream.data(), &consumed) != Z_OK ||
      produced != filtered.size() || consumed != zlibStream.size())
    throw std::runtime_error("the image data does not inflate to exactly the image's rows");

  pixels_.resize(rowSize * height);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t filter = filtered[y * (rowSize + 1)];
    const std::uint8_t* in = &filtered[y * (rowSize + 1) + 1];
    std::uint8_t* row = &pixels_[y * rowSize];
    const std::uint8_t* above = y > 0 ? row - rowSize : nullptr;
    for (std::size_t i = 0; i < rowSize; ++i) {
      // Predictions use bytes already restored in pixels_, so rows and bytes must be handled in
      // order. Neighbours outside the image count as 0.
      const int left = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
      const int up = above ? above[i] : 0;
      const int upLeft = above && i >= bytesPerPixel ? above[i - bytesPerPixel] : 0;
      int predicted;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        // Summed as int: 200 and 100 give 150, where a byte sum would wrap and give 22.
        case 3: predicted = (left + up) / 2; break;
        case 4: predicted = paeth(left, up, upLeft); break;
        default: throw std::runtime_error("unknown row filter " + std::to_string(filter));
      }
      // The sum wraps at 256, as the filters require: 250 + 10 gives 4.
      row[i] = static_cast<std::uint8_t>(in[i] + predicted);
    }
  }
}

Rgb8 Rgb16Image::at(std::uint32_t x, std::uint32_t y) const {
  if (x >= width_ || y >= height_) throw std::out_of_range("pixel outside the image");
  const std::uint8_t* pixel = &pixels_[(std::size_t{y} * width_ + x) * bytesPerPixel];
  return Rgb8{pixel[0], pixel[2], pixel[4]};
}
