#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "AssetReader.h"

struct PngChunk {
  std::string type;
  std::size_t dataAt = 0;  // offset of the chunk's data in the file
  std::uint32_t length = 0;
  bool crcMatches = false;
};

struct PngChunkList {
  std::vector<PngChunk> chunks;
  std::size_t end = 0;  // offset just past IEND (or past the last chunk, when IEND is missing)
};

// Walks the chunks after the signature up to and including IEND; throws on a wrong signature or a chunk
// that runs past the end of the file.
PngChunkList readPngChunks(const AssetReader& file);

struct Rgb8 {
  int red, green, blue;
};

inline std::ostream& operator<<(std::ostream& out, Rgb8 c) {
  return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

// A 16-bit RGB image, non-interlaced, as its samples after inflating and undoing the row filters.
class Rgb16Image {
 public:
  // Throws when the stream does not inflate to exactly the image's filtered rows, or a row filter is unknown.
  Rgb16Image(const std::vector<std::uint8_t>& zlibStream, std::uint32_t width, std::uint32_t height);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // The high byte of each sample: the colour as an 8-bit viewer shows it.
  Rgb8 at(std::uint32_t x, std::uint32_t y) const;

 private:
  std::uint32_t width_, height_;
  std::vector<std::uint8_t> pixels_;  // unfiltered rows, big-endian samples, no filter bytes
};
