// Windows bitmaps: uncompressed, 1, 4, 8, 24 or 32 bits a pixel, behind any information header
// of 40 bytes or more (the V4 and V5 headers only add fields after the first 40). Every kind comes
// out as blue-green-red rows, top row first.
#include <algorithm>
#include <cstring>
#include <utility>

#include "values/ByteReader.h"
#include "picture/Decoders.h"

namespace {

constexpr uint32_t fileHeaderBytes = 14;
// Smaller headers (OS/2's 12-byte core header) give no picture.
constexpr uint32_t minInfoHeaderBytes = 40;
constexpr uint32_t uncompressed = 0;
constexpr uint64_t rowAlignment = 4;
// A colour index at or beyond the entries that the file's table holds shows this colour: the
// table is read into 256 entries of it, so no index reaches outside what was read.
constexpr PaletteEntry unlistedColour = {0, 0, 0, 0};

struct BmpHeader {
  uint32_t pixelOffset = 0;
  uint32_t infoHeaderBytes = 0;
  uint32_t width = 0, height = 0;
  bool bottomRowFirst = true;
  uint16_t bitsPerPixel = 0;
  uint32_t compression = 0;
  uint32_t usedColours = 0;
};

bool isShownBitCount(uint16_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

// |value| without overflow: INT32_MIN becomes 2^31, which the size gate then refuses.
uint32_t magnitude(int32_t value) {
  return value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
}

void convertRow(const unsigned char* src, unsigned char* dst, uint32_t width, uint16_t bits,
                const PaletteEntry* table) {
  auto put = [&dst](const PaletteEntry& colour) {
    dst[0] = colour.blue;
    dst[1] = colour.green;
    dst[2] = colour.red;
    dst += 3;
  };
  switch (bits) {
    case 1:
      for (uint32_t x = 0; x < width; ++x) put(table[(src[x >> 3] >> (7 - (x & 7))) & 1]);
      break;
    case 4:
      for (uint32_t x = 0; x < width; ++x) put(table[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]);
      break;
    case 8:
      for (uint32_t x = 0; x < width; ++x) put(table[src[x]]);
      break;
    case 24:
      std::memcpy(dst, src, size_t{width} * 3);
      break;
    case 32:  // the fourth byte is not shown
      for (uint32_t x = 0; x < width; ++x, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      }
      break;
  }
}

}  // namespace

DecodeStatus decodeBmp(BytesRef bytes, StillPicture& picture) {
  ByteReader reader(bytes);
  BmpHeader header;
  reader.skip(10);  // "BM", the file size and two reserved words say nothing the rest does not
  header.pixelOffset = reader.u32le();
  header.infoHeaderBytes = reader.u32le();
  if (reader.failed()) return DecodeStatus::truncated;
  if (header.infoHeaderBytes < minInfoHeaderBytes) return DecodeStatus::malformed;
  const int32_t signedWidth = reader.s32le();
  const int32_t signedHeight = reader.s32le();
  reader.skip(2);  // planes
  header.bitsPerPixel = reader.u16le();
  header.compression = reader.u32le();
  reader.skip(12);  // image size and resolution
  header.usedColours = reader.u32le();
  if (reader.failed()) return DecodeStatus::truncated;

  if (header.compression != uncompressed || !isShownBitCount(header.bitsPerPixel)) return DecodeStatus::unsupported;
  header.width = magnitude(signedWidth);
  header.height = magnitude(signedHeight);
  header.bottomRowFirst = signedHeight > 0;
  if (header.width == 0 || header.height == 0) return DecodeStatus::malformed;

  const bool indexed = header.bitsPerPixel <= 8;
  const uint64_t tableEntries =
      !indexed ? 0 : header.usedColours != 0 ? header.usedColours : uint64_t{1} << header.bitsPerPixel;
  const uint64_t tableStart = uint64_t{fileHeaderBytes} + header.infoHeaderBytes;
  const uint64_t tableEnd = tableStart + tableEntries * 4;
  if (header.pixelOffset < tableEnd) return DecodeStatus::malformed;  // pixels inside the headers or the table

  PaletteEntry table[256];
  for (PaletteEntry& entry : table) entry = unlistedColour;
  if (indexed) {
    reader.seek(tableStart);
    const uint64_t entriesRead = std::min<uint64_t>(tableEntries, uint64_t{1} << header.bitsPerPixel);
    for (uint64_t i = 0; i < entriesRead; ++i) {
      table[i].blue = reader.u8();
      table[i].green = reader.u8();
      table[i].red = reader.u8();
      reader.skip(1);
    }
  }

  const uint64_t sourceRowBytes = paddedRowBytes(header.width, header.bitsPerPixel, rowAlignment);
  const uint64_t stride = paddedRowBytes(header.width, 24, rowAlignment);
  const size_t pixelBytes = gatedByteCount(stride, header.height);
  if (sourceRowBytes == 0 || pixelBytes == 0) return DecodeStatus::tooLarge;
  reader.seek(header.pixelOffset);
  if (reader.failed() || header.height > reader.remaining() / sourceRowBytes) return DecodeStatus::truncated;

  StillPicture result;
  if (!result.pixels.allocate(pixelBytes)) return DecodeStatus::outOfMemory;
  const size_t shownRowBytes = size_t{header.width} * 3;
  for (uint32_t row = 0; row < header.height; ++row) {
    const unsigned char* src = reader.take(static_cast<size_t>(sourceRowBytes));
    const uint32_t shownRow = header.bottomRowFirst ? header.height - 1 - row : row;
    unsigned char* dst = result.pixels.data() + size_t{shownRow} * stride;
    convertRow(src, dst, header.width, header.bitsPerPixel, table);
    std::memset(dst + shownRowBytes, 0, static_cast<size_t>(stride) - shownRowBytes);
  }
  result.kind = PictureKind::bmp;
  result.width = static_cast<int32_t>(header.width);
  result.height = static_cast<int32_t>(header.height);
  result.layout = PixelLayout::bgr24;
  result.stride = static_cast<int32_t>(stride);
  picture = std::move(result);
  return DecodeStatus::decoded;
}
