// ICO and CUR: a 6-byte directory header (reserved, type, entry count) and 16-byte entries, each
// pointing at one image: a bitmap (its BITMAPINFOHEADER, colour rows, then the AND mask, so its
// height field counts both halves) or, in modern files, a whole PNG.
//
// A bitmap entry's data goes out as it is and the platform's icon facility makes the icon from it,
// so it is checked here first as that facility reads it: the facility trusts the sizes it is given,
// and a size that its data cannot back takes the whole program down with it; a format that it reads
// but cannot draw gives an icon of solid black. A PNG entry is decoded here, once, and the platform
// is given its pixels.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "values/ByteReader.h"
#include "picture/Decoders.h"

namespace {

constexpr size_t directoryHeaderBytes = 6;
constexpr size_t entryBytes = 16;
constexpr uint32_t bitmapHeaderBytes = 40;  // BITMAPINFOHEADER, the one header that the facility reads
constexpr unsigned char pngSignature[4] = {0x89, 'P', 'N', 'G'};
constexpr int pngEntryBitCount = 32;  // what a PNG entry's pixels are given to the platform as
constexpr uint32_t uncompressed = 0;          // BI_RGB
constexpr uint32_t bitfieldsCompression = 3;  // BI_BITFIELDS
constexpr uint64_t maxTableEntries = 256;  // the platform reads no more of a larger used-colours count

struct IconEntry {
  uint8_t width;  // 0 means 256
  uint8_t colourCount;  // 0 means 256 colours or more, which is not "16 or more" here
  uint32_t imageBytes;
  uint32_t imageOffset;
};

IconEntry readEntry(ByteReader& directory) {
  IconEntry entry{};
  entry.width = directory.u8();
  directory.skip(1);  // height: the image's own header is what counts
  entry.colourCount = directory.u8();
  directory.skip(5);  // reserved; planes and bit count (a cursor's hot spot)
  entry.imageBytes = directory.u32le();
  entry.imageOffset = directory.u32le();
  return entry;
}

// The first entry 32 pixels wide with a colour count of 16 or more is chosen; when none is, the
// last. A colour count of 0 (256 colours or more) is not 16 or more.
bool prefersEntry(const IconEntry& entry) { return entry.width == 32 && entry.colourCount >= 16; }

// Whether the buffers that one picture holds at once while the platform makes its icon stay within
// its cost (PictureCost.h): `source` bytes that the icon is made from, and beside them one buffer
// of `rows` rows for each of `rowBytes`.
bool iconFitsItsCost(uint64_t source, std::initializer_list<uint64_t> rowBytes, uint64_t rows) {
  uint64_t held = source;
  for (const uint64_t row : rowBytes) {
    const size_t bytes = gatedByteCountBeside(row, rows, held);
    if (bytes == 0) return false;
    held += bytes;
  }
  return true;
}

// What the platform makes of an icon's bitmaps, whatever they are made from: a colour bitmap in the
// display's format, at most 4 bytes a pixel, and a 1-bit mask, its rows counted at 4 bytes' padding.
uint64_t colourRowBytes(uint32_t width) { return paddedRowBytes(width, 32, 4); }
uint64_t maskRowBytes(uint32_t width) { return paddedRowBytes(width, 1, 4); }

// A PNG entry is decoded whole by the PNG decoder, under its size gate, and the platform's icon is
// made of its pixels by way of a 32-bit colour bitmap and a mask of ours, which the platform copies
// into its own and a premultiplied copy of the colour. Like a bitmap entry's, the gate sits far above
// the largest icons in use: ImageMagick writes none over 256, and Vista-style PNG entries go to 512.
DecodeStatus decodePngEntry(const ByteReader& image, IconImage& decoded) {
  StillPicture png;
  const DecodeStatus status = decodePng(BytesRef(image.data(), static_cast<int32_t>(image.size())), png);
  if (status != DecodeStatus::decoded) return status;
  const uint32_t width = static_cast<uint32_t>(png.width), height = static_cast<uint32_t>(png.height);
  const uint64_t colour = colourRowBytes(width), mask = maskRowBytes(width);
  if (!iconFitsItsCost(0, {colour, mask, colour, colour, mask}, height)) return DecodeStatus::tooLarge;
  decoded.width = png.width;
  decoded.height = png.height;
  decoded.bitCount = pngEntryBitCount;
  decoded.pngPixels = std::move(png.pixels);
  return DecodeStatus::decoded;
}

// Bytes of one row of a device-independent bitmap, padded to four bytes. In 64 bits a width below
// 2^31 at up to 32 bits a pixel cannot overflow.
uint64_t bitmapRowBytes(uint64_t width, uint64_t bitCount) { return (width * bitCount + 31) / 32 * 4; }

// The formats that the platform draws an icon's colour rows from; it makes an icon of others too,
// but leaves it black.
bool platformDrawsFormat(uint16_t bitCount, uint32_t compression) {
  switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 24: return compression == uncompressed;
    case 16:
    case 32: return compression == uncompressed || compression == bitfieldsCompression;
    default: return false;
  }
}

// A bitmap entry as the platform reads it: a BITMAPINFOHEADER, 3 colour masks for BI_BITFIELDS, the
// colour table, the colour rows of the upper half of the height, then the AND mask at one bit a
// pixel. All of it up to the colour rows must lie within the entry's bytes. The mask is the
// platform's only when the whole of it does: without it, the platform makes the mask of a 32-bit
// entry's alpha, or has every pixel opaque, as Pillow's icons of bitmaps need. The icon that the
// platform makes of it, at 32 bits a pixel, must pass the pixel gate, and with our copy of the
// entry's bytes and the platform's bitmaps, the picture's cost.
DecodeStatus decodeBitmapEntry(ByteReader image, IconImage& decoded) {
  const uint32_t headerBytes = image.u32le();
  const int32_t width = image.s32le(), doubledHeight = image.s32le();
  const uint16_t planes = image.u16le();
  const uint16_t bitCount = image.u16le();
  const uint32_t compression = image.u32le();
  image.skip(12);  // image size and resolution
  const uint32_t usedColours = image.u32le();
  image.seek(bitmapHeaderBytes);  // the whole BITMAPINFOHEADER must be there
  if (image.failed()) return DecodeStatus::truncated;
  if (headerBytes < bitmapHeaderBytes || width <= 0 || doubledHeight / 2 <= 0) return DecodeStatus::malformed;
  if (headerBytes != bitmapHeaderBytes || planes == 0 || !platformDrawsFormat(bitCount, compression))
    return DecodeStatus::unsupported;
  const uint32_t columns = static_cast<uint32_t>(width), rows = static_cast<uint32_t>(doubledHeight / 2);
  const uint64_t colour = colourRowBytes(columns), mask = maskRowBytes(columns);
  if (gatedByteCount(colour, rows) == 0) return DecodeStatus::tooLarge;

  const uint64_t masks = compression == bitfieldsCompression ? 3 : 0;
  const uint64_t tableEntries = usedColours != 0 ? std::min<uint64_t>(usedColours, maxTableEntries)
                                : bitCount <= 8   ? uint64_t{1} << bitCount
                                                  : 0;
  const uint64_t layoutBytes = bitmapHeaderBytes + masks * 4 + tableEntries * 4;
  const uint64_t colourBytes = bitmapRowBytes(columns, bitCount) * rows;
  if (layoutBytes > image.size() || colourBytes > image.size() - layoutBytes) return DecodeStatus::truncated;
  const bool hasMask = bitmapRowBytes(columns, 1) * rows <= image.size() - layoutBytes - colourBytes;

  // Beside our copy of the entry, the platform's colour bitmap and mask; for a 32-bit entry its
  // alpha copy as well, and without a mask in the entry, the one that it makes of alpha.
  const size_t copyBytes = gatedByteCount(image.size(), 1);
  const bool fits = copyBytes != 0 && (bitCount != 32 ? iconFitsItsCost(copyBytes, {colour, mask}, rows)
                                       : hasMask      ? iconFitsItsCost(copyBytes, {colour, colour, mask}, rows)
                                                      : iconFitsItsCost(copyBytes, {colour, colour, mask, mask}, rows));
  if (!fits) return DecodeStatus::tooLarge;
  if (!decoded.bitmapEntry.allocate(copyBytes)) return DecodeStatus::outOfMemory;
  std::memcpy(decoded.bitmapEntry.data(), image.data(), copyBytes);
  decoded.width = width;
  decoded.height = static_cast<int32_t>(rows);
  decoded.bitCount = bitCount;
  return DecodeStatus::decoded;
}

// From the image's own data: a PNG as it decodes, a bitmap's width and half its height (the other
// half is the mask). A header cut short is a short read; one that gives no positive size, or is
// smaller than a BITMAPINFOHEADER, is no picture either; one of another size the platform does not read.
DecodeStatus decodeImage(const ByteReader& image, IconImage& decoded) {
  ByteReader signature = image;
  const unsigned char* start = signature.take(sizeof pngSignature);
  if (start && std::memcmp(start, pngSignature, sizeof pngSignature) == 0) return decodePngEntry(image, decoded);
  return decodeBitmapEntry(image, decoded);
}

}  // namespace

DecodeStatus decodeIconFile(BytesRef bytes, PictureKind kind, IconImage& image) {
  ByteReader file(bytes);
  file.skip(4);  // reserved and type: recognition has read them
  const uint16_t entryCount = file.u16le();
  // The whole directory must be there: the last entry is the fallback choice.
  ByteReader directory = file.slice(directoryHeaderBytes, entryCount * entryBytes);
  if (file.failed()) return DecodeStatus::truncated;
  if (entryCount == 0) return DecodeStatus::malformed;

  IconEntry chosen{};
  for (uint16_t i = 0; i < entryCount; ++i) {
    chosen = readEntry(directory);
    if (prefersEntry(chosen)) break;
  }
  // An entry whose image runs past the end of the file gives no picture.
  ByteReader entry = file.slice(chosen.imageOffset, chosen.imageBytes);
  if (file.failed()) return DecodeStatus::truncated;
  IconImage decoded;
  const DecodeStatus status = decodeImage(entry, decoded);
  if (status != DecodeStatus::decoded) return status;
  decoded.kind = kind;
  image = std::move(decoded);  // replaced as a whole
  return DecodeStatus::decoded;
}
