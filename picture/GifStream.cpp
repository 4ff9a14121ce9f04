#include "picture/GifStream.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t imageSeparator = 0x2C, extensionIntroducer = 0x21, trailer = 0x3B;
constexpr uint8_t plainTextLabel = 0x01, graphicControlLabel = 0xF9, commentLabel = 0xFE,
                  applicationLabel = 0xFF;
constexpr uint8_t hasColourTable = 0x80, interlacedFlag = 0x40, transparencyFlag = 0x01;

// A colour table flagged in `flags` is 2^(n+1) triples, n in the low three bits.
GifColourTable readColourTable(ByteReader& reader, uint8_t flags) {
  if (!(flags & hasColourTable)) return {};
  const int count = 2 << (flags & 7);
  return {reader.take(static_cast<size_t>(count) * 3), count};
}

// The LZW minimum code sizes that are decoded; images of any other have no pixels.
bool codeSizeTaken(int minimumCodeSize) {
  return minimumCodeSize >= minLzwMinimumCodeSize && minimumCodeSize <= maxLzwMinimumCodeSize;
}

// The most pixels that `bytes` of LZW data can decode to. Every code takes at least
// minimumCodeSize + 1 bits; the j-th code after a clear is a string of at most j pixels, since
// each entry is one longer than an earlier string, and none is longer than the table.
uint64_t lzwPixelBound(uint64_t bytes, int minimumCodeSize) {
  const uint64_t codes = bytes * 8 / static_cast<uint64_t>(minimumCodeSize + 1);
  const uint64_t growing = std::min<uint64_t>(codes, lzwTableSize);
  return growing * (growing + 1) / 2 + (codes - growing) * lzwTableSize;
}

// The most pixels that the images from the reader's place to the stream's first restart or stop
// could decode to, each by its own data and code size; the walk ends once `wanted` is reached. It
// reads only block headers and sub-block sizes: linear in the data, and nothing allocated.
uint64_t pixelsBackedByImageData(ByteReader reader, const GifScreen& screen, uint64_t wanted) {
  GifControl control;
  GifImage image;
  uint64_t backed = 0;
  while (backed < wanted && readToNextImage(reader, screen, control, image) == GifBlock::image) {
    uint64_t dataBytes = 0;
    const bool whole = skipSubBlocks(reader, dataBytes);
    if (codeSizeTaken(image.minimumCodeSize)) backed += lzwPixelBound(dataBytes, image.minimumCodeSize);
    if (!whole) break;
  }
  return backed;
}

// Copies a string that lies wholly before `to` in the output onto the output's end. Short ones
// move as one or two 8-byte words, loaded before they are stored; what they spill past the
// string's end is output not yet written, and `limit` keeps the spill inside the buffer.
inline void copyEarlierString(unsigned char* to, const unsigned char* from, size_t length,
                              const unsigned char* limit) {
  const size_t room = static_cast<size_t>(limit - to);
  if (length <= 8 && room >= 8) {
    uint64_t word;
    std::memcpy(&word, from, 8);
    std::memcpy(to, &word, 8);
  } else if (length <= 16 && room >= 16) {
    uint64_t first, second;
    std::memcpy(&first, from, 8);
    std::memcpy(&second, from + 8, 8);
    std::memcpy(to, &first, 8);
    std::memcpy(to + 8, &second, 8);
  } else {
    std::memcpy(to, from, length);
  }
}

}  // namespace

GifColours::GifColours(GifColourTable table) {
  for (int index = 0; index < 256; ++index) {
    if (index < table.count) {
      const unsigned char* rgb = table.rgb + index * 3;
      colour[index] = Rgb{rgb[0], rgb[1], rgb[2]};
    } else {
      colour[index] = Rgb{0, 0, 0};
    }
  }
}

DecodeStatus readGifScreen(ByteReader& reader, GifScreen& screen) {
  if (reader.size() <= gifHeaderBytes) return DecodeStatus::truncated;
  const unsigned char* signature = reader.take(6);
  if (std::memcmp(signature, "GIF87a", 6) != 0 && std::memcmp(signature, "GIF89a", 6) != 0)
    return DecodeStatus::malformed;
  GifScreen read;
  read.width = reader.u16le();
  read.height = reader.u16le();
  const uint8_t flags = reader.u8();
  read.backgroundIndex = reader.u8();
  reader.skip(1);  // pixel aspect ratio
  read.globalTable = readColourTable(reader, flags);
  // The global table must end before the data does.
  if (reader.failed() || reader.atEnd()) return DecodeStatus::truncated;
  const bool emptyScreen = read.width == 0 || read.height == 0;
  if (emptyScreen) return DecodeStatus::malformed;
  read.firstBlock = reader.position();
  const uint64_t screenPixels = uint64_t{static_cast<uint32_t>(read.width)} * static_cast<uint32_t>(read.height);
  const bool screenTaken = screenPixels <= screenPixelsAlwaysTaken ||
                           pixelsBackedByImageData(reader, read, screenPixels) >= screenPixels;
  if (!screenTaken) return DecodeStatus::tooLarge;
  screen = read;
  return DecodeStatus::decoded;
}

bool skipSubBlocks(ByteReader& reader) {
  uint64_t dataBytes = 0;
  return skipSubBlocks(reader, dataBytes);
}

bool skipSubBlocks(ByteReader& reader, uint64_t& dataBytes) {
  for (;;) {
    const uint8_t size = reader.u8();
    if (reader.failed()) return false;
    if (size == 0) return true;
    reader.skip(size);
    if (reader.failed()) return false;
    dataBytes += size;
  }
}

GifBlock readToNextImage(ByteReader& reader, const GifScreen& screen, GifControl& control, GifImage& image) {
  for (;;) {
    const uint8_t blockByte = reader.u8();
    if (reader.failed()) return GifBlock::stop;
    if (blockByte == trailer || blockByte == 0) return GifBlock::restart;
    if (blockByte == imageSeparator) {
      GifImage read;
      read.left = reader.u16le();
      read.top = reader.u16le();
      read.width = reader.u16le();
      read.height = reader.u16le();
      const uint8_t flags = reader.u8();
      read.interlaced = flags & interlacedFlag;
      read.table = flags & hasColourTable ? readColourTable(reader, flags) : screen.globalTable;
      read.minimumCodeSize = reader.u8();
      if (reader.failed()) return GifBlock::stop;
      read.disposal = control.disposal;
      control.disposal = 0;
      image = read;
      return GifBlock::image;
    }
    if (blockByte != extensionIntroducer) return GifBlock::stop;
    const uint8_t label = reader.u8();
    if (label == graphicControlLabel) {
      const uint8_t size = reader.u8();
      const unsigned char* fields = reader.take(size);
      if (reader.failed()) return GifBlock::stop;
      // A shorter first sub-block holds no complete set of fields and sets nothing.
      if (size >= gifControlFieldBytes) {
        control.disposal = fields[0] >> 2 & 7;
        control.transparent = fields[0] & transparencyFlag;
        control.delay = fields[1] | fields[2] << 8;
        control.transparentIndex = fields[3];
      }
      if (size != 0 && !skipSubBlocks(reader)) return GifBlock::stop;
    } else if (label == plainTextLabel || label == commentLabel || label == applicationLabel) {
      if (!skipSubBlocks(reader)) return GifBlock::stop;
    } else {
      return GifBlock::stop;
    }
  }
}

GifImageStatus checkGifImage(const GifImage& image, uint64_t dataBytes) {
  if (!codeSizeTaken(image.minimumCodeSize)) return GifImageStatus::codeSizeRefused;
  const uint64_t pixels = uint64_t{static_cast<uint32_t>(image.width)} * static_cast<uint32_t>(image.height);
  if (pixels > lzwPixelBound(dataBytes, image.minimumCodeSize)) return GifImageStatus::notBackedByData;
  return GifImageStatus::decoded;
}

GifImageStatus checkGifImageData(const GifImage& image, ByteReader data) {
  uint64_t dataBytes = 0;
  if (!skipSubBlocks(data, dataBytes)) return GifImageStatus::truncated;
  return checkGifImage(image, dataBytes);
}

DecodeStatus firstImageStatus(GifImageStatus status) {
  switch (status) {
    case GifImageStatus::decoded: return DecodeStatus::decoded;
    case GifImageStatus::codeSizeRefused:
    case GifImageStatus::codePastTable:
    case GifImageStatus::indexAboveAnyTable: return DecodeStatus::malformed;
    case GifImageStatus::notBackedByData: return DecodeStatus::tooLarge;
    case GifImageStatus::truncated: return DecodeStatus::truncated;
    case GifImageStatus::outOfMemory: return DecodeStatus::outOfMemory;
  }
  return DecodeStatus::malformed;
}

DecodeStatus readFirstImage(ByteReader& reader, const GifScreen& screen, GifControl& control, GifImage& image) {
  switch (readToNextImage(reader, screen, control, image)) {
    case GifBlock::image: return firstImageStatus(checkGifImageData(image, reader));
    // From the first block to the stream's restart without an image: a whole pass, no picture.
    case GifBlock::restart: return DecodeStatus::malformed;
    case GifBlock::stop: return reader.failed() ? DecodeStatus::truncated : DecodeStatus::malformed;
  }
  return DecodeStatus::malformed;
}

// Every table entry past the literals is a string that the output already holds, so an entry is
// its start and length there, and a code's string is copied from earlier output.
GifImageStatus decodeGifImage(ByteReader& reader, const GifImage& image, unsigned char* out, size_t& produced) {
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  const unsigned char* const limit = out + count;
  const uint32_t clear = 1u << image.minimumCodeSize, end = clear + 1;
  const uint32_t firstWidth = static_cast<uint32_t>(image.minimumCodeSize) + 1;
  uint32_t entryStart[lzwTableSize];
  uint16_t entryLength[lzwTableSize];
  uint32_t nextCode = clear + 2, width = firstWidth;
  bool hasPrevious = false;
  size_t previousStart = 0;
  uint32_t previousLength = 0;

  uint64_t bits = 0;
  uint32_t bitCount = 0;
  const unsigned char* block = nullptr;
  size_t blockLeft = 0;
  bool terminatorRead = false;
  // The bit buffer takes a byte at a time straight from the sub-blocks; false at their terminator.
  auto fill = [&]() {
    while (bitCount < width) {
      if (blockLeft == 0) {
        blockLeft = reader.u8();
        if (blockLeft == 0) return false;
        block = reader.take(blockLeft);
        if (!block) return false;
      }
      bits |= uint64_t{*block++} << bitCount;
      bitCount += 8;
      --blockLeft;
    }
    return true;
  };

  size_t position = 0;
  GifImageStatus status = GifImageStatus::decoded;
  while (position < count) {
    if (!fill()) {
      terminatorRead = true;
      break;
    }
    const uint32_t code = static_cast<uint32_t>(bits) & ((1u << width) - 1);
    bits >>= width;
    bitCount -= width;

    uint32_t length;
    if (code < clear) {
      if (code > 255) {
        status = GifImageStatus::indexAboveAnyTable;
        break;
      }
      out[position] = static_cast<unsigned char>(code);
      length = 1;
    } else if (code == clear) {
      nextCode = clear + 2;
      width = firstWidth;
      hasPrevious = false;
      continue;
    } else if (code == end) {
      break;
    } else if (code < nextCode) {
      length = entryLength[code];
      copyEarlierString(out + position, out + entryStart[code], std::min<size_t>(length, count - position), limit);
    } else if (code == nextCode && hasPrevious) {
      // The string being defined: the previous one and its own first byte.
      length = previousLength + 1;
      copyEarlierString(out + position, out + previousStart, std::min<size_t>(previousLength, count - position),
                        limit);
      if (previousLength < count - position) out[position + previousLength] = out[previousStart];
    } else {
      status = GifImageStatus::codePastTable;
      break;
    }
    // The new entry is the previous string and this one's first byte, which follow each other
    // in the output. A full table adds nothing until the next clear code.
    if (hasPrevious && nextCode < lzwTableSize) {
      entryStart[nextCode] = static_cast<uint32_t>(previousStart);
      entryLength[nextCode] = static_cast<uint16_t>(previousLength + 1);
      ++nextCode;
      if (nextCode == 1u << width && width < 12) ++width;
    }
    hasPrevious = true;
    previousStart = position;
    previousLength = length;
    position += std::min<size_t>(length, count - position);
  }
  produced = position;
  if (!terminatorRead && !skipSubBlocks(reader)) return GifImageStatus::truncated;
  if (reader.failed()) return GifImageStatus::truncated;
  return status;
}
