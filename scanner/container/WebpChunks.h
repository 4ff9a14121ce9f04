#pragma once
// A WebP's chunks (RIFF, as the WebP container lays it out): after the 12-byte file header, each chunk
// a fourcc, a little-endian 32-bit size, the data and a padding byte where the size is odd.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scanner/container/FileKinds.h"

constexpr size_t webpChunkHeaderBytes = 8;

struct WebpChunkHeader {
  std::string_view fourcc;
  uint32_t size = 0;  // of the data, without the padding
  // From this chunk's header to the next one's.
  int64_t span() const { return int64_t{webpChunkHeaderBytes} + size + (size & 1); }
};

// The header at the start of `bytes`, which holds at least webpChunkHeaderBytes.
inline WebpChunkHeader webpChunkHeaderAt(std::string_view bytes) {
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
  return {bytes.substr(0, 4), byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24};
}
