#include "picture/win32/IconPicture.h"

#include <cstring>

namespace {

// The platform's icon facility reads a bitmap entry as the file holds it.
OwnedIcon iconOfBitmapEntry(const IconImage& image) {
  // The calls take the bytes as writable, though they only read them.
  auto* data = const_cast<PBYTE>(image.bitmapEntry.data());
  const DWORD size = static_cast<DWORD>(image.bitmapEntry.size());
  // Cursor files become icons as well.
  HICON icon = CreateIconFromResourceEx(data, size, TRUE, 0x30000, image.width, image.height, LR_DEFAULTCOLOR);
  if (!icon && image.bitCount != 16) icon = CreateIconFromResource(data, size, TRUE, 0x30000);
  return OwnedIcon(icon);
}

// A top-down bitmap of `bitCount` bits a pixel whose bits are ours to write; a 1-bit one is black
// for 0 and white for 1.
OwnedBitmap dibSection(int32_t width, int32_t height, WORD bitCount, unsigned char*& bits) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
  } info = {};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = width;
  info.header.biHeight = -height;
  info.header.biPlanes = 1;
  info.header.biBitCount = bitCount;
  info.header.biCompression = BI_RGB;
  info.colours[1] = RGBQUAD{255, 255, 255, 0};
  void* written = nullptr;
  OwnedBitmap bitmap(
      CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &written, nullptr, 0));
  bits = static_cast<unsigned char*>(written);
  return bitmap;
}

// The colour as it is, straight alpha as in an icon's own 32-bit bitmaps, and a mask that is
// transparent (1) exactly where alpha is 0. The platform blends by alpha when any pixel has some;
// when none has, as in a picture transparent all over, it draws through the mask, which leaves the
// background where the colour is black: so the colour of those pixels is made black.
void copyWithMask(const PixelView& pixels, unsigned char* colour, unsigned char* mask, size_t maskStride) {
  const size_t rowBytes = 4 * static_cast<size_t>(pixels.width);
  for (int32_t y = 0; y < pixels.height; ++y) {
    const unsigned char* from = pixels.pixels + y * static_cast<size_t>(pixels.stride);
    unsigned char* to = colour + y * rowBytes;
    unsigned char* maskRow = mask + y * maskStride;
    std::memcpy(to, from, rowBytes);
    std::memset(maskRow, 0, maskStride);
    for (int32_t x = 0; x < pixels.width; ++x)
      if (from[4 * x + 3] == 0) {
        std::memset(to + 4 * x, 0, 4);
        maskRow[x / 8] |= static_cast<unsigned char>(0x80 >> x % 8);
      }
  }
}

// A PNG entry's pixels become the platform's icon by way of a colour bitmap and a mask of ours,
// which the platform copies: the pixels go before it does, so that they are not held beside its copies.
OwnedIcon iconOfPngPixels(IconImage& image) {
  unsigned char* colourBits = nullptr;
  unsigned char* maskBits = nullptr;
  const OwnedBitmap colour = dibSection(image.width, image.height, 32, colourBits);
  const OwnedBitmap mask = dibSection(image.width, image.height, 1, maskBits);
  if (!colour || !mask) return OwnedIcon();
  copyWithMask(image.pngView(), colourBits, maskBits, (static_cast<size_t>(image.width) + 31) / 32 * 4);
  image.pngPixels.release();
  ICONINFO info = {};
  info.fIcon = TRUE;  // cursor files become icons as well
  info.hbmMask = mask.get();
  info.hbmColor = colour.get();
  return OwnedIcon(CreateIconIndirect(&info));
}

}  // namespace

OwnedIcon createIconPicture(IconImage image) {
  if (!image.pngPixels.empty()) return iconOfPngPixels(image);
  if (!image.bitmapEntry.empty()) return iconOfBitmapEntry(image);
  return OwnedIcon();
}
