// ICO and CUR: a 6-byte directory header (reserved, type, entry count) and 16-byte entries, each
// pointing at one image: a bitmap (its BITMAPINFOHEADER, colour rows, then the AND mask, so its
// height field counts both halves) or, in modern files, a whole PNG. The chosen entry's data goes
// out as it is and the platform's icon facility makes the icon from it, so it is checked here first
// as that facility reads it: the facility trusts the sizes it is given, and a size that its data
// cannot back takes the whole program down with it.
#include <algorithm>
#include <cstring>
#include <utility>

#include "values/ByteReader.h"
#include "picture/Decoders.h"

namespace {

constexpr size_t directoryHeaderBytes = 6;
constexpr size_t entryBytes = 16;
constexpr size_t bitmapHeaderBytes = 40;
constexpr unsigned char pngSignature[4] = {0x89, 'P', 'N', 'G'};
constexpr int pngEntryBitCount = 32;  // what the Win32 part's fallback is told for a PNG entry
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

struct IconImageSize {
  int32_t width = 0, height = 0;
  int bitCount = 0;
};

// A PNG entry is decoded whole by the PNG decoder, under its size gate, and its pixels then let go:
// what counts is that it decodes and the size that it really has. Like a bitmap entry's, its gate
// (a square of 11585 at four bytes a pixel) sits far above the largest icons in use: ImageMagick
// writes none over 256, and Vista-style PNG entries go to 512.
DecodeStatus measurePngEntry(const ByteReader& image, IconImageSize& size) {
  StillPicture decoded;
  const DecodeStatus status = decodePng(BytesRef(image.data(), static_cast<int32_t>(image.size())), decoded);
  if (status != DecodeStatus::decoded) return status;
  size = {decoded.width, decoded.height, pngEntryBitCount};
  return DecodeStatus::decoded;
}

// Bytes of one row of a device-independent bitmap, padded to four bytes. In 64 bits a width below
// 2^31 at up to 65535 bits a pixel cannot overflow.
uint64_t bitmapRowBytes(uint64_t width, uint64_t bitCount) { return (width * bitCount + 31) / 32 * 4; }

// A bitmap entry as the platform reads it: the information header, 3 colour masks after a 40-byte
// header for BI_BITFIELDS, the colour table, the colour rows of the upper half of the height, then
// the AND mask at one bit a pixel. All of it must lie within the entry's bytes, and the icon that the
// platform makes of it, at 32 bits a pixel, must pass the size gate. A bit count that the platform
// makes no sense of is left to the platform to refuse.
DecodeStatus measureBitmapEntry(ByteReader image, IconImageSize& size) {
  const uint32_t headerBytes = image.u32le();
  const int32_t width = image.s32le(), doubledHeight = image.s32le();
  image.skip(2);  // planes
  const uint16_t bitCount = image.u16le();
  const uint32_t compression = image.u32le();
  image.skip(12);  // image size and resolution
  const uint32_t usedColours = image.u32le();
  image.seek(bitmapHeaderBytes);  // the whole BITMAPINFOHEADER must be there
  if (image.failed()) return DecodeStatus::truncated;
  if (headerBytes < bitmapHeaderBytes || width <= 0 || doubledHeight / 2 <= 0) return DecodeStatus::malformed;
  const int32_t height = doubledHeight / 2;
  if (gatedByteCount(paddedRowBytes(static_cast<uint32_t>(width), 32, 4), static_cast<uint32_t>(height)) == 0)
    return DecodeStatus::tooLarge;

  const uint64_t masks = compression == bitfieldsCompression ? 3 : 0;
  const uint64_t tableEntries = usedColours != 0 ? std::min<uint64_t>(usedColours, maxTableEntries)
                                : bitCount <= 8   ? uint64_t{1} << bitCount
                                                  : 0;
  const uint64_t layoutBytes = std::max<uint64_t>(headerBytes, bitmapHeaderBytes + masks * 4) + tableEntries * 4;
  const uint64_t rowBytes = bitmapRowBytes(static_cast<uint32_t>(width), bitCount) +
                            bitmapRowBytes(static_cast<uint32_t>(width), 1);
  if (layoutBytes > image.size() || rowBytes > (image.size() - layoutBytes) / static_cast<uint32_t>(height))
    return DecodeStatus::truncated;
  size = {width, height, bitCount};
  return DecodeStatus::decoded;
}

// From the image's own data: a PNG as it decodes, a bitmap's width and half its height (the other
// half is the mask). A header cut short is a short read; one that gives no positive size, or is
// smaller than a BITMAPINFOHEADER, is no picture either.
DecodeStatus measureImage(const ByteReader& image, IconImageSize& size) {
  ByteReader signature = image;
  const unsigned char* start = signature.take(sizeof pngSignature);
  if (start && std::memcmp(start, pngSignature, sizeof pngSignature) == 0) return measurePngEntry(image, size);
  return measureBitmapEntry(image, size);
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
  IconImageSize size;
  const DecodeStatus measured = measureImage(entry, size);
  if (measured != DecodeStatus::decoded) return measured;

  IconImage decoded;
  if (!decoded.bytes.allocate(gatedByteCount(chosen.imageBytes, 1))) return DecodeStatus::outOfMemory;
  std::memcpy(decoded.bytes.data(), entry.data(), chosen.imageBytes);
  decoded.kind = kind;
  decoded.width = size.width;
  decoded.height = size.height;
  decoded.bitCount = size.bitCount;
  image = std::move(decoded);  // replaced as a whole
  return DecodeStatus::decoded;
}
