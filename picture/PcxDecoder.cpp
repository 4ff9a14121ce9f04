// PCX pictures, run-length encoded: 256 colours or three or four planes of 8 bits (pcx256), or
// one bit a pixel (pcxMono). The recognition has already looked at the first four bytes. The
// layout of the planes follows ZSoft's "Technical Reference Manual" on the PCX format: a scan line
// holds each plane's bytes-per-line bytes in turn (red, green, blue, then a fourth plane), and a
// run may go on from one plane into the next.
#include <algorithm>
#include <cstring>
#include <utility>

#include "values/ByteReader.h"
#include "picture/Decoders.h"

namespace {

constexpr size_t headerBytes = 128;
constexpr uint64_t rowAlignment = 4;
// A byte above this starts a run of (byte - 192) copies of the byte after it.
constexpr uint8_t highestLiteral = 192;
// So two bytes of image data decode to at most this many, which bounds what a file can declare.
constexpr uint64_t mostBytesFromRunPair = 255 - highestLiteral;
constexpr size_t planesOffset = 65;
// The 256-colour palette: the marker byte, then 256 red-green-blue triples, the file's last 769
// bytes.
constexpr uint8_t paletteMarker = 12;
constexpr size_t paletteBytes = 768;

class RunLengthReader {
 public:
  explicit RunLengthReader(ByteReader data) : data_(data) {}
  bool failed() const { return data_.failed(); }
  void read(unsigned char* out, size_t count) { advance<true>(out, count); }
  void skip(size_t count) { advance<false>(nullptr, count); }

 private:
  // A run carries on across the end of a row. Past the end of the data the reader gives zeros
  // and stays failed, so the loop still ends.
  template <bool store>
  void advance(unsigned char* out, size_t count) {
    while (count > 0) {
      if (runLeft_ == 0) {
        const uint8_t byte = data_.u8();
        if (byte <= highestLiteral) {
          if constexpr (store) *out++ = byte;
          --count;
          continue;
        }
        runLeft_ = byte - highestLiteral;
        runValue_ = data_.u8();
      }
      const size_t taken = std::min<size_t>(runLeft_, count);
      if constexpr (store) {
        std::memset(out, runValue_, taken);
        out += taken;
      }
      runLeft_ -= static_cast<uint32_t>(taken);
      count -= taken;
    }
  }

  ByteReader data_;
  uint32_t runLeft_ = 0;
  uint8_t runValue_ = 0;
};

uint64_t mostDecodedBytes(uint64_t imageDataBytes) {
  return imageDataBytes / 2 * mostBytesFromRunPair + imageDataBytes % 2;
}

bool readTrailingPalette(ByteReader file, PaletteEntry* palette) {
  if (file.size() < headerBytes + 1 + paletteBytes) return false;
  file.seek(file.size() - paletteBytes - 1);
  if (file.u8() != paletteMarker) return false;
  for (int i = 0; i < 256; ++i) {
    palette[i].red = file.u8();
    palette[i].green = file.u8();
    palette[i].blue = file.u8();
  }
  return true;
}

// A pcx256 file without the marker byte 12 in its 769th byte from the end has no palette: its
// image data runs to the end of the file and it is shown in greys, index i as (i, i, i).
void fillGreyRamp(PaletteEntry* palette) {
  for (int i = 0; i < 256; ++i) {
    const auto grey = static_cast<uint8_t>(i);
    palette[i] = {grey, grey, grey, 0};
  }
}

// What a scan line's planes become: one plane as it is, three as blue-green-red pixels, and a
// fourth as their alpha, composed onto the background when drawn as a PNG's is (ImageMagick writes
// a picture with transparency so, and reads the fourth plane back as its alpha).
struct PlaneLayout {
  PictureKind kind;
  uint8_t planes;
  uint32_t bitsPerPlane;
  PixelLayout layout;
};

constexpr PlaneLayout planeLayouts[] = {
    {PictureKind::pcxMono, 1, 1, PixelLayout::mono1},
    {PictureKind::pcx256, 1, 8, PixelLayout::indexed8},
    {PictureKind::pcx256, 3, 8, PixelLayout::bgr24},
    {PictureKind::pcx256, 4, 8, PixelLayout::bgra32},
};

// Some writers leave the plane count 0 for a picture of one plane, which is what a decoder that
// never reads the field shows.
const PlaneLayout* planeLayoutOf(PictureKind kind, uint8_t planes) {
  if (planes == 0) planes = 1;
  for (const PlaneLayout& layout : planeLayouts)
    if (layout.kind == kind && layout.planes == planes) return &layout;
  return nullptr;
}

// The planes of one scan line, red first, into pixels of blue, green, red (and alpha).
void interleavePlanes(const unsigned char* scanLine, size_t bytesPerLine, uint32_t planes, uint32_t width,
                      unsigned char* dst) {
  static constexpr size_t planeOfChannel[4] = {2, 1, 0, 3};
  for (uint32_t channel = 0; channel < planes; ++channel) {
    const unsigned char* plane = scanLine + planeOfChannel[channel] * bytesPerLine;
    for (uint32_t x = 0; x < width; ++x) dst[size_t{x} * planes + channel] = plane[x];
  }
}

DecodeStatus decodePcx(BytesRef bytes, PictureKind kind, StillPicture& picture) {
  ByteReader reader(bytes);
  if (reader.size() <= headerBytes) return DecodeStatus::truncated;
  reader.seek(4);
  const uint16_t xMin = reader.u16le(), yMin = reader.u16le();
  const uint16_t xMax = reader.u16le(), yMax = reader.u16le();
  reader.seek(planesOffset);
  const uint8_t planeCount = reader.u8();
  const uint64_t bytesPerLine = reader.u16le();
  if (xMax < xMin || yMax < yMin) return DecodeStatus::malformed;
  const PlaneLayout* found = planeLayoutOf(kind, planeCount);
  if (!found) return DecodeStatus::unsupported;
  const PlaneLayout& form = *found;
  const uint32_t width = uint32_t{xMax} - xMin + 1;
  const uint32_t height = uint32_t{yMax} - yMin + 1;
  const size_t keptBytes = (size_t{width} * form.bitsPerPlane + 7) / 8;  // of each plane
  // Rows shorter than the picture's width are refused rather than read into the next row.
  if (bytesPerLine < keptBytes) return DecodeStatus::malformed;
  const uint64_t scanLineBytes = bytesPerLine * form.planes;

  StillPicture result;
  size_t imageEnd = reader.size();
  // Colour planes have no palette: their image data runs to the end.
  if (form.layout == PixelLayout::mono1) {
    result.palette[0] = {0, 0, 0, 0};
    result.palette[1] = {255, 255, 255, 0};
  } else if (form.layout == PixelLayout::indexed8) {
    if (readTrailingPalette(reader, result.palette))
      imageEnd -= paletteBytes + 1;
    else
      fillGreyRamp(result.palette);
  }

  const size_t imageBytes = imageEnd - headerBytes;
  if (scanLineBytes * height > mostDecodedBytes(imageBytes)) return DecodeStatus::tooLarge;
  const uint64_t stride = paddedRowBytes(width, uint64_t{form.bitsPerPlane} * form.planes, rowAlignment);
  const size_t pixelBytes = gatedByteCount(stride, height);
  if (pixelBytes == 0) return DecodeStatus::tooLarge;
  // Several planes are decoded a scan line at a time beside the pixels, which take them apart.
  PixelBuffer scanLine;
  if (form.planes > 1) {
    const size_t scanLineHeld = gatedByteCountBeside(scanLineBytes, 1, pixelBytes);
    if (scanLineHeld == 0) return DecodeStatus::tooLarge;
    if (!scanLine.allocate(scanLineHeld)) return DecodeStatus::outOfMemory;
  }
  if (!result.pixels.allocate(pixelBytes)) return DecodeStatus::outOfMemory;

  RunLengthReader image(reader.slice(headerBytes, imageBytes));
  const size_t pixelRowBytes = form.planes > 1 ? size_t{width} * form.planes : keptBytes;
  for (uint32_t row = 0; row < height; ++row) {
    unsigned char* dst = result.pixels.data() + size_t{row} * stride;
    if (form.planes > 1) {
      image.read(scanLine.data(), static_cast<size_t>(scanLineBytes));
      interleavePlanes(scanLine.data(), static_cast<size_t>(bytesPerLine), form.planes, width, dst);
    } else {
      image.read(dst, keptBytes);
      image.skip(static_cast<size_t>(bytesPerLine) - keptBytes);
    }
    std::memset(dst + pixelRowBytes, 0, static_cast<size_t>(stride) - pixelRowBytes);
    if (image.failed()) return DecodeStatus::truncated;  // the image data ends before the picture does
  }
  result.kind = kind;
  result.width = static_cast<int32_t>(width);
  result.height = static_cast<int32_t>(height);
  result.layout = form.layout;
  result.stride = static_cast<int32_t>(stride);
  picture = std::move(result);
  return DecodeStatus::decoded;
}

}  // namespace

DecodeStatus decodePcx256(BytesRef bytes, StillPicture& picture) {
  return decodePcx(bytes, PictureKind::pcx256, picture);
}

DecodeStatus decodePcxMono(BytesRef bytes, StillPicture& picture) {
  return decodePcx(bytes, PictureKind::pcxMono, picture);
}
