#pragma once
// A WebP's chunks (RIFF, as the WebP container lays it out): after the 12-byte file header, each chunk
// a fourcc, a little-endian 32-bit size, the data and a padding byte where the size is odd.
#include <cstddef>
#include <cstdint>
#include <optional>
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

constexpr std::string_view webpExifChunk("EXIF", 4), webpXmpChunk("XMP ", 4);

// The chunks that hold the picture, or its canvas, first in the file: VP8X (the extended format), VP8
// (lossy) or VP8L (lossless).
inline bool isWebpPictureChunk(std::string_view fourcc) { return fourcc == "VP8X" || fourcc == "VP8 " || fourcc == "VP8L"; }

// What of a picture chunk's start gives the picture's size: VP8X's canvas (10 bytes), VP8's key frame
// header (10), VP8L's header (5).
constexpr uint32_t webpSizeBytes = 10;

struct WebpSize {
  uint32_t width = 0, height = 0;
};

// The picture's size from the start of its first chunk, as the WebP container and the VP8 (RFC 6386,
// 9.1) and VP8L formats lay it out; none where the start is not such a header.
inline std::optional<WebpSize> webpPictureSize(std::string_view fourcc, std::string_view data) {
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(data[i])); };
  if (fourcc == "VP8X" && data.size() >= 10)
    return WebpSize{1 + (byte(4) | byte(5) << 8 | byte(6) << 16), 1 + (byte(7) | byte(8) << 8 | byte(9) << 16)};
  // A key frame (the frame tag's lowest bit clear), its start code, then 14 bits of width and of height.
  if (fourcc == "VP8 " && data.size() >= 10 && (byte(0) & 1) == 0 && data.substr(3, 3) == "\x9d\x01\x2a")
    return WebpSize{(byte(6) | byte(7) << 8) & 0x3FFF, (byte(8) | byte(9) << 8) & 0x3FFF};
  // The signature byte, then 14 bits of width less one and 14 of height less one.
  if (fourcc == "VP8L" && data.size() >= 5 && byte(0) == 0x2F) {
    const uint32_t bits = byte(1) | byte(2) << 8 | byte(3) << 16 | byte(4) << 24;
    return WebpSize{1 + (bits & 0x3FFF), 1 + (bits >> 14 & 0x3FFF)};
  }
  return std::nullopt;
}

// The data of the first chunk of the type given in a WebP held in memory (as webpMetadataChunks keeps
// one), cut where the bytes end; empty where there is none.
inline std::string_view webpChunkIn(std::string_view webp, std::string_view fourcc) {
  // In 64 bits: a chunk's span may pass 4 GiB, more than a 32-bit size_t holds.
  for (uint64_t place = webpHeaderBytes; place + webpChunkHeaderBytes <= webp.size();) {
    const WebpChunkHeader header = webpChunkHeaderAt(webp.substr(static_cast<size_t>(place)));
    if (header.fourcc == fourcc) return webp.substr(static_cast<size_t>(place) + webpChunkHeaderBytes, header.size);
    place += static_cast<uint64_t>(header.span());
  }
  return {};
}

// An EXIF chunk's TIFF block: some writers put JPEG's "Exif\0\0" before it.
inline std::string_view webpExifTiff(std::string_view exif) {
  constexpr std::string_view jpegSignature("Exif\0\0", 6);
  return exif.substr(0, jpegSignature.size()) == jpegSignature ? exif.substr(jpegSignature.size()) : exif;
}
