// What the still decoder and the animation share of a GIF: the header, the walk through the block
// stream with its graphic control extensions, and the LZW image data.
#pragma once
#include <cstddef>
#include <cstdint>

#include "values/ByteReader.h"
#include "picture/DecodeStatus.h"
#include "picture/GifAnimation.h"
#include "picture/PixelTypes.h"

// Signature, logical screen size, flags, background index, aspect ratio.
inline constexpr size_t gifHeaderBytes = 13;
// Codes are at most 12 bits wide and start one bit wider than the minimum code size.
inline constexpr int maxLzwMinimumCodeSize = 11;
// The format's smallest; decoders disagree on when the codes of a size-1 stream widen.
inline constexpr int minLzwMinimumCodeSize = 2;
inline constexpr uint32_t lzwTableSize = 4096;
// A graphic control extension's fields: flags, delay (2 bytes), transparent index.
inline constexpr size_t gifControlFieldBytes = 4;

struct GifColourTable {
  const unsigned char* rgb = nullptr;  // `count` red-green-blue triples inside the data
  int count = 0;                       // 0: the image has no colour table at all
};

// Each of the 256 indices as a colour: an index at or beyond the table's entries, and every index
// of an image without any table, is black, so nothing is read outside the table.
struct GifColours {
  Rgb colour[256];
  explicit GifColours(GifColourTable table);
};

struct GifScreen {
  int32_t width = 0, height = 0;
  uint8_t backgroundIndex = 0;
  GifColourTable globalTable;
  size_t firstBlock = 0;  // offset of the block stream
};

// A screen of up to this many pixels is taken whatever the data after the header holds: a small
// image on a larger screen is a valid file, and its picture is the screen's size. It is what one
// code table filled from a clear code can decode to (4096 × 4097 / 2, about what 1.5 KB of data
// backs anyway), so it admits a 3840 × 2160 screen and costs at most 8 MiB still and 24 MiB as a
// playing canvas.
inline constexpr uint64_t screenPixelsAlwaysTaken = uint64_t{lzwTableSize} * (lzwTableSize + 1) / 2;

// The header rules, and a logical screen beyond screenPixelsAlwaysTaken gated against what the
// image data of the stream's first pass could decode to, each image's data sub-blocks by its own
// code size. A larger screen is refused (`tooLarge`), so a few bytes that declare a huge screen, or
// a comment or other extension of any size beside a small image, never make anything large be
// allocated.
DecodeStatus readGifScreen(ByteReader& reader, GifScreen& screen);

struct GifImage {
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  GifColourTable table;  // the local table, else the global one
  int minimumCodeSize = 0;
  int disposal = 0;  // of the graphic control extension before it
};

enum class GifBlock {
  image,    // a descriptor was read; the reader stands at the image's first data sub-block
  restart,  // the trailer, or a zero byte where a block should begin
  stop,     // another block byte or extension label, or a block that runs past the end
};

// Reads blocks up to the next image, applying graphic control extensions to `control` and
// skipping the other known extensions. The disposal goes to the image and is then reset.
GifBlock readToNextImage(ByteReader& reader, const GifScreen& screen, GifControl& control, GifImage& image);

enum class GifImageStatus {
  decoded,
  codeSizeRefused,      // LZW minimum code size outside 2..11
  notBackedByData,      // more pixels than the rest of the data could decode to
  codePastTable,        // a code that refers past the table: the image has no result
  indexAboveAnyTable,   // a literal code above 255, which no colour table can hold
  truncated,            // the data sub-blocks run past the end of the data
  outOfMemory,
};

// `codeSizeRefused` or `notBackedByData` before anything is allocated for the image: its pixels
// against what `dataBytes`, the bytes of its own data sub-blocks, could decode to.
GifImageStatus checkGifImage(const GifImage& image, uint64_t dataBytes);
// The same for the image whose first data sub-block `data` stands at, found on that copy of the
// reader; `truncated` when the sub-blocks run past the end.
GifImageStatus checkGifImageData(const GifImage& image, ByteReader data);

// What an image's outcome makes of the GIF when it is the first: its picture or why there is none.
DecodeStatus firstImageStatus(GifImageStatus status);

// Reads from the reader's place, the first block, to the first image and checks it: `decoded`
// with the reader at the image's data, or why the GIF gives no picture.
DecodeStatus readFirstImage(ByteReader& reader, const GifScreen& screen, GifControl& control, GifImage& image);

// Decodes the image's data sub-blocks into `out`, image.width × image.height indices in stored
// row order, and leaves the reader after the block terminator. `produced` says how many pixels
// the data reached; an end code or data that ends before the image is full is no error.
GifImageStatus decodeGifImage(ByteReader& reader, const GifImage& image, unsigned char* out, size_t& produced);

// Moves past data sub-blocks up to and including their terminator; false when they run past the end.
bool skipSubBlocks(ByteReader& reader);
// The same, adding to `dataBytes` what the whole sub-blocks hold, their size bytes left out.
bool skipSubBlocks(ByteReader& reader, uint64_t& dataBytes);

// Calls action(stored, row) for each row of an image: the row stored `stored`-th in the data is
// shown as row `row` (interlaced images store every 8th row from 0, every 8th from 4, every 4th
// from 2, then every 2nd from 1).
template <typename RowAction>
void forEachGifRow(int32_t height, bool interlaced, RowAction action) {
  if (!interlaced) {
    for (int32_t row = 0; row < height; ++row) action(row, row);
    return;
  }
  static constexpr int32_t passStart[4] = {0, 4, 2, 1}, passStep[4] = {8, 8, 4, 2};
  int32_t stored = 0;
  for (int pass = 0; pass < 4; ++pass)
    for (int32_t row = passStart[pass]; row < height; row += passStep[pass]) action(stored++, row);
}
