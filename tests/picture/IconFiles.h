// Icon and cursor files written byte by byte for the tests, natively and under Wine: the
// BITMAPINFOHEADER that a bitmap entry begins with, and a directory around the entries' images.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

inline void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}
inline void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

struct BitmapHeader {
  int32_t width, doubledHeight;  // the height counts the colour rows and the mask
  uint16_t bitCount;
  uint32_t compression = 0, usedColours = 0;
  uint32_t headerBytes = 40;  // a larger one is padded with zeros
  uint16_t planes = 1;
};

inline std::string bitmapHeader(const BitmapHeader& h) {
  std::string header;
  put32(header, h.headerBytes);
  put32(header, static_cast<uint32_t>(h.width));
  put32(header, static_cast<uint32_t>(h.doubledHeight));
  put16(header, h.planes);
  put16(header, h.bitCount);
  put32(header, h.compression);
  header.append(12, '\0');  // image size and resolution
  put32(header, h.usedColours);
  header.resize(std::max<size_t>(h.headerBytes, 40), '\0');
  return header;
}

// Bytes of a bitmap's row of `width` pixels, padded to four.
inline uint64_t paddedRow(uint64_t width, uint64_t bits) { return (width * bits + 31) / 32 * 4; }

// One entry of a directory: the width and colour count that the choice of entry reads, and the
// image. Where the directory says the image is (`offset`, `size`) may be set apart from where it is.
struct DirectoryEntry {
  uint8_t width, colourCount;
  std::string image;
  uint16_t bitCount = 32;
  int64_t offset = -1, size = -1;
};

// An icon (type 1) or cursor (type 2) file: the directory, then the images in the entries' order.
inline std::string iconFile(const std::vector<DirectoryEntry>& entries, uint16_t type = 1) {
  std::string directory, images;
  put16(directory, 0);
  put16(directory, type);
  put16(directory, static_cast<uint32_t>(entries.size()));
  const uint32_t firstImage = static_cast<uint32_t>(6 + 16 * entries.size());
  for (const DirectoryEntry& e : entries) {
    directory += static_cast<char>(e.width);
    directory += static_cast<char>(e.width);
    directory += static_cast<char>(e.colourCount);
    directory += '\0';
    put16(directory, 1);
    put16(directory, e.bitCount);
    put32(directory, static_cast<uint32_t>(e.size >= 0 ? e.size : static_cast<int64_t>(e.image.size())));
    put32(directory, static_cast<uint32_t>(e.offset >= 0 ? e.offset : firstImage + images.size()));
    images += e.image;
  }
  return directory + images;
}

// An icon whose one entry, said to be 256 or more wide and high, is `image`: a PNG, say.
inline std::string iconAround(const std::string& image) { return iconFile({{0, 0, image}}); }
