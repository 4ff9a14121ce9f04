// picture-preview FILE DECODED.png BOX.png [--background RRGGBB] [--still]
//
// Runs a file through the box's recognition and decoders and writes, as PNG, the decoded pixels
// at full size and what the 170 × 220 box shows on a display of more than 16 bits, so that both
// can be compared with reference decoders and looked at. Prints the kind and size, or why there
// is no picture; exits 1 when there is none, 2 on a usage or file error.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "picture/Averaging.h"
#include "values/ByteReader.h"
#include "picture/Decoders.h"
#include "picture/Recognition.h"

namespace {

constexpr int32_t boxWidth = 170, boxHeight = 220;

// bgr24 or bgra32 rows, top first, as an RGB or RGBA PNG.
bool writePng(const std::string& path, const PixelView& view) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(view.width);
  image.height = static_cast<png_uint_32>(view.height);
  image.format = view.layout == PixelLayout::bgra32 ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  const bool written = png_image_write_to_file(&image, path.c_str(), 0, view.pixels, view.stride, nullptr) != 0;
  if (!written) std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), image.message);
  return written;
}

PixelView bgr24View(const PixelBuffer& pixels, int32_t width, int32_t height) {
  PixelView view;
  view.layout = PixelLayout::bgr24;
  view.width = width;
  view.height = height;
  view.stride = bgr24Stride(width);
  view.pixels = pixels.data();
  return view;
}

// The full-size pixels as PNG. bgr24 and bgra32 go as they are; the palette layouts are
// expanded by averaging at their own size, where every target pixel is exactly one source pixel.
bool writeDecoded(const std::string& path, const PixelView& view) {
  if (view.layout == PixelLayout::bgr24 || view.layout == PixelLayout::bgra32) return writePng(path, view);
  PixelBuffer expanded;
  if (!averagePixels(view, Rgb{0, 0, 0}, view.width, view.height, expanded)) return false;
  return writePng(path, bgr24View(expanded, view.width, view.height));
}

bool writeBox(const std::string& path, const PixelView& view, Rgb background) {
  PixelBuffer box;
  if (!averagePixels(view, background, boxWidth, boxHeight, box)) {
    std::fprintf(stderr, "cannot average the picture\n");
    return false;
  }
  return writePng(path, bgr24View(box, boxWidth, boxHeight));
}

// An icon entry's bitmap (a BITMAPINFOHEADER, its colour table, the XOR bitmap and the AND mask,
// both bottom row first, the header's height counting both) as bgra32, for the uncompressed
// bit counts. A 32-bit entry whose alpha is all 0 takes its transparency from the mask, as
// the platform does; without a mask, such an entry is opaque. False when the entry is not that simple.
bool decodeIconBitmap(BytesRef entry, int32_t& width, int32_t& height, PixelBuffer& pixels) {
  ByteReader header(entry);
  const uint32_t headerSize = header.u32le();
  const int32_t bitmapWidth = header.s32le(), doubledHeight = header.s32le();
  header.skip(2);
  const unsigned bitCount = header.u16le();
  const uint32_t compression = header.u32le();
  header.skip(12);
  const uint32_t usedColours = header.u32le();
  const bool simpleBitCount = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24 || bitCount == 32;
  if (header.failed() || headerSize < 40 || compression != 0 || !simpleBitCount || bitmapWidth <= 0 ||
      doubledHeight <= 0 || doubledHeight % 2 != 0)
    return false;
  width = bitmapWidth;
  height = doubledHeight / 2;
  const uint32_t colours = bitCount > 8 ? 0 : usedColours != 0 && usedColours <= (1u << bitCount) ? usedColours : 1u << bitCount;
  const uint64_t xorStride = paddedRowBytes(static_cast<uint64_t>(width), bitCount, 4);
  const uint64_t andStride = paddedRowBytes(static_cast<uint64_t>(width), 1, 4);
  const size_t outStride = static_cast<size_t>(width) * 4;

  const size_t xorBytes = gatedByteCount(xorStride, static_cast<uint64_t>(height));
  const size_t andBytes = gatedByteCount(andStride, static_cast<uint64_t>(height));
  if (xorBytes == 0 || andBytes == 0) return false;

  ByteReader file(entry);
  file.seek(headerSize);
  const unsigned char* table = file.take(size_t{colours} * 4);
  const unsigned char* xorRows = file.take(xorBytes);
  const unsigned char* andRows = file.remaining() >= andBytes ? file.take(andBytes) : nullptr;
  if (file.failed() || !pixels.allocate(gatedByteCount(outStride, static_cast<uint64_t>(height)))) return false;

  bool anyAlpha = false;
  for (int32_t y = 0; y < height; ++y) {
    const unsigned char* in = xorRows + static_cast<size_t>(height - 1 - y) * xorStride;
    unsigned char* out = pixels.data() + static_cast<size_t>(y) * outStride;
    for (int32_t x = 0; x < width; ++x, out += 4) {
      if (bitCount >= 24) {
        const unsigned char* p = in + static_cast<size_t>(x) * (bitCount / 8);
        out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = bitCount == 32 ? p[3] : 255;
        anyAlpha = anyAlpha || (bitCount == 32 && p[3] != 0);
        continue;
      }
      const size_t bit = static_cast<size_t>(x) * bitCount;
      const unsigned index = in[bit / 8] >> (8 - bitCount - bit % 8) & ((1u << bitCount) - 1);
      const unsigned char* entryColour = index < colours ? table + index * 4 : nullptr;
      for (int c = 0; c < 3; ++c) out[c] = entryColour ? entryColour[c] : 0;
      out[3] = 255;
    }
  }
  if (!anyAlpha && andRows)
    for (int32_t y = 0; y < height; ++y) {
      const unsigned char* mask = andRows + static_cast<size_t>(height - 1 - y) * andStride;
      unsigned char* out = pixels.data() + static_cast<size_t>(y) * outStride;
      for (int32_t x = 0; x < width; ++x)
        if (mask[x / 8] >> (7 - x % 8) & 1) out[4 * x + 3] = 0;
    }
  return true;
}

// Icons reach the box as a platform icon drawn by DrawIconEx at the box's size, not through the
// averaging, so only the entry itself is written.
int previewIcon(const IconImage& image, const std::string& decodedPath) {
  const bool isPngEntry = !image.pngPixels.empty();
  std::printf("%s %dx%d entry %s\n", pictureKindName(image.kind), image.width, image.height,
              isPngEntry ? "stored as PNG" : "bitmap");
  std::puts("the box draws icons through the platform at its size; no box preview written");
  if (isPngEntry) return writeDecoded(decodedPath, image.pngView()) ? 0 : 2;
  const BytesRef entry(image.bitmapEntry.data(), static_cast<int32_t>(image.bitmapEntry.size()));
  int32_t width = 0, height = 0;
  PixelBuffer pixels;
  if (!decodeIconBitmap(entry, width, height, pixels)) {
    std::puts("icons are drawn by the platform; this entry's bitmap is not a simple one, no decoded picture written");
    return 0;
  }
  PixelView view;
  view.layout = PixelLayout::bgra32;
  view.width = width;
  view.height = height;
  view.stride = width * 4;
  view.pixels = pixels.data();
  return writePng(decodedPath, view) ? 0 : 2;
}

bool parseBackground(const char* text, Rgb& background) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 16);
  if (std::strlen(text) != 6 || *end != '\0') return false;
  background = Rgb{static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return true;
}

int refuseAsTooLarge(const std::string& path) {
  std::fprintf(stderr, "%s is larger than a byte set holds\n", path.c_str());
  return 2;
}

int usage() {
  std::fputs("usage: picture-preview FILE DECODED.png BOX.png [--background RRGGBB] [--still]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  Rgb background{0xF0, 0xF0, 0xF0};
  bool animate = true;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--still") animate = false;
    else if (argument == "--background") {
      if (++i == argc || !parseBackground(argv[i], background)) return usage();
    } else paths.push_back(argument);
  }
  if (paths.size() != 3) return usage();

  // A byte set holds less than 2 GiB; a file of that size or more is refused before it is read (read
  // byte by byte, 2 GiB took a minute). What has no size, a pipe say, is read and checked after.
  std::error_code noSize;
  const std::uintmax_t fileSize = std::filesystem::file_size(paths[0], noSize);
  if (!noSize && fileSize > static_cast<std::uintmax_t>(INT32_MAX)) return refuseAsTooLarge(paths[0]);

  std::ifstream file(paths[0], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) {
    std::fprintf(stderr, "cannot read %s\n", paths[0].c_str());
    return 2;
  }
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return refuseAsTooLarge(paths[0]);
  const BytesRef held(bytes.data(), static_cast<int32_t>(bytes.size()));

  DecodedPicture picture;
  const DecodeStatus status = decodePicture(held, animate, picture);
  if (status != DecodeStatus::decoded) {
    std::printf("no picture: %s\n", statusName(status));
    return 1;
  }
  if (const auto* image = std::get_if<IconImage>(&picture)) return previewIcon(*image, paths[1]);

  if (const auto* playing = std::get_if<PlayingGif>(&picture)) {
    GifAnimation& animation = *playing->animation;
    if (!animation.start(background)) {
      std::puts("gif that plays, but its animation does not start");
      return 1;
    }
    const GifFrame frame = animation.step();
    std::printf("gif %dx%d plays; first frame %s, %d ms\n", animation.width(), animation.height(),
                frame.imageDrawn ? "drawn" : "not drawn", frame.milliseconds);
    const PixelView canvas = animation.canvas();
    return writeDecoded(paths[1], canvas) && writeBox(paths[2], canvas, background) ? 0 : 2;
  }

  const StillPicture& still = std::get<StillPicture>(picture);
  std::printf("%s %dx%d\n", pictureKindName(still.kind), still.width, still.height);
  const PixelView view = still.view();
  return writeDecoded(paths[1], view) && writeBox(paths[2], view, background) ? 0 : 2;
}
