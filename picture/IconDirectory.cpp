// ICO and CUR: a 6-byte directory header (reserved, type, entry count) and 16-byte entries, each
// pointing at one image: a bitmap (its BITMAPINFOHEADER, colour rows, then the AND mask, so its
// height field counts both halves) or, in modern files, a whole PNG. The chosen entry's data goes
// out as it is; the platform's icon facility makes the icon from it.
#include <cstring>
#include <utility>

#include "picture/ByteReader.h"
#include "picture/Decoders.h"

namespace {

constexpr size_t directoryHeaderBytes = 6;
constexpr size_t entryBytes = 16;
constexpr size_t bitmapHeaderBytes = 40;
constexpr unsigned char pngSignature[4] = {0x89, 'P', 'N', 'G'};
constexpr int pngEntryBitCount = 32;  // what the Win32 part's fallback is told for a PNG entry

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

// From the image's own header: a PNG's IHDR as it stands, a bitmap's width and half its height
// (the other half is the mask). A header cut short is a short read; one that gives no positive
// size, or is smaller than a BITMAPINFOHEADER, is no picture either.
DecodeStatus readImageSize(ByteReader image, IconImageSize& size) {
  const unsigned char* start = image.take(sizeof pngSignature);
  if (start && std::memcmp(start, pngSignature, sizeof pngSignature) == 0) {
    image.seek(12);  // the rest of the signature and IHDR's length field
    const uint32_t chunkType = image.u32be();
    const uint32_t width = image.u32be(), height = image.u32be();
    if (image.failed()) return DecodeStatus::truncated;
    if (chunkType != 0x49484452u /* IHDR */ || width == 0 || height == 0 || width > INT32_MAX ||
        height > INT32_MAX)
      return DecodeStatus::malformed;
    size = {static_cast<int32_t>(width), static_cast<int32_t>(height), pngEntryBitCount};
    return DecodeStatus::decoded;
  }
  image.seek(0);
  const uint32_t headerBytes = image.u32le();
  const int32_t width = image.s32le(), doubledHeight = image.s32le();
  image.skip(2);  // planes
  const uint16_t bitCount = image.u16le();
  image.seek(bitmapHeaderBytes);  // the whole BITMAPINFOHEADER must be there
  if (image.failed()) return DecodeStatus::truncated;
  if (headerBytes < bitmapHeaderBytes || width <= 0 || doubledHeight / 2 <= 0) return DecodeStatus::malformed;
  size = {width, doubledHeight / 2, bitCount};
  return DecodeStatus::decoded;
}

}  // namespace

DecodeStatus decodeIconFile(BytesRef bytes, PictureKind kind, DecodedPicture& picture) {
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
  ByteReader image = file.slice(chosen.imageOffset, chosen.imageBytes);
  if (file.failed()) return DecodeStatus::truncated;
  IconImageSize size;
  const DecodeStatus header = readImageSize(image, size);
  if (header != DecodeStatus::decoded) return header;

  PixelBuffer pixels;
  if (!pixels.allocate(gatedByteCount(chosen.imageBytes, 1))) return DecodeStatus::outOfMemory;
  std::memcpy(pixels.data(), image.data(), chosen.imageBytes);

  DecodedPicture decoded;
  decoded.kind = kind;
  decoded.width = size.width;
  decoded.height = size.height;
  decoded.layout = PixelLayout::iconImage;
  decoded.pixels = std::move(pixels);
  decoded.iconBitCount = size.bitCount;
  picture = std::move(decoded);  // replaced as a whole
  return DecodeStatus::decoded;
}
