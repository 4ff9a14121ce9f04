// How the platform draws the icons that the box is given: a PNG entry from the pixels that the PNG
// decoder made of it, its transparent pixels showing the background, and a bitmap entry exactly
// when the platform draws its format.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "Canvas.h"
#include "picture/win32/PictureDisplay.h"
#include "tests/picture/IconFiles.h"
#include "tests/picture/PictureFixtures.h"

namespace {

const Rgb face = {240, 240, 240};
const COLORREF faceColour = RGB(240, 240, 240), red = RGB(255, 0, 0), blue = RGB(0, 0, 255);

// The box's drawing of the bytes: none when they give no picture.
bool paintIcon(const std::string& bytes, Canvas& canvas) {
  PictureDisplay display;
  display.show(viewOf(bytes), true);
  const OwnedBrush brush(CreateSolidBrush(faceColour));
  display.paint(nullptr, canvas.dc(), canvas.rect(), face, brush.get());
  return display.hasPicture();
}

TEST(IconDrawing, EachHalfOfAnEntryShowsAsItsPixelsSay) {
  const struct {
    const char* file;
    COLORREF left, right;
  } cases[] = {
      // Its colour, where alpha is 0, says nothing: the platform draws through the mask then.
      {"png_clear.ico", faceColour, faceColour},
      {"png_512.ico", faceColour, blue},
      // Red, green and blue samples, drawn as the PNG decoder reads them.
      {"png_rgb.ico", RGB(255, 165, 0), blue},
      // Pillow's 32-bit bitmaps without an AND mask: the platform makes it of alpha.
      {"pillow_bmp.ico", faceColour, red},
  };
  for (const auto& c : cases) {
    Canvas canvas(170, 220);
    ASSERT_TRUE(paintIcon(readFixture(std::string("icon/") + c.file), canvas)) << c.file;
    for (int y : {10, 110, 210}) {
      EXPECT_EQ(canvas.at(40, y), c.left) << c.file << " at 40," << y;
      EXPECT_EQ(canvas.at(130, y), c.right) << c.file << " at 130," << y;
    }
  }
}

// A 4 x 4 bitmap entry whose every pixel is red as its format reads: colour tables all red over
// indices of 0, 16 bits of 5-5-5 red or, with bit fields, 5-6-5 red, 24 and 32 bits of red, alpha
// opaque. What no format reads is left 0.
std::string redEntry(uint16_t bitCount, uint32_t compression, bool withMask, uint16_t planes = 1,
                     uint32_t headerBytes = 40) {
  constexpr int side = 4;
  std::string image = bitmapHeader({side, 2 * side, bitCount, compression, 0, headerBytes, planes});
  if (compression == 3)
    for (uint32_t mask : bitCount == 16 ? std::vector<uint32_t>{0xF800, 0x07E0, 0x001F}
                                        : std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF})
      put32(image, mask);
  if (bitCount <= 8)
    for (uint32_t i = 0; i < 1u << bitCount; ++i) put32(image, 0x00FF0000);
  const size_t rowBytes = paddedRow(side, bitCount);
  for (int y = 0; y < side; ++y) {
    std::string row(rowBytes, '\0');
    for (int x = 0; x < side; ++x) {
      if (bitCount == 16) {
        const uint32_t pixel = compression == 3 ? 0xF800 : 0x7C00;
        row[2 * x] = static_cast<char>(pixel & 0xFF), row[2 * x + 1] = static_cast<char>(pixel >> 8);
      } else if (bitCount == 24 || bitCount == 32) {
        row[bitCount / 8 * x + 2] = '\xFF';
        if (bitCount == 32) row[4 * x + 3] = '\xFF';
      }
    }
    image += row;
  }
  if (withMask) image.append(side * paddedRow(side, 1), '\0');  // opaque all over
  return image;
}

// What the platform draws of the entry given to its icon facility as it is, if anything.
bool platformDrawsRed(const std::string& entry) {
  auto* data = reinterpret_cast<PBYTE>(const_cast<char*>(entry.data()));
  const OwnedIcon icon(CreateIconFromResourceEx(data, static_cast<DWORD>(entry.size()), TRUE, 0x30000, 4, 4,
                                                LR_DEFAULTCOLOR));
  if (!icon) return false;
  Canvas canvas(4, 4);
  DrawIconEx(canvas.dc(), 0, 0, icon.get(), 4, 4, 0, nullptr, DI_NORMAL);
  return canvas.at(2, 2) == red;
}

// The box shows a bitmap entry exactly when the platform draws its format; of one that it does
// not, the platform made an icon of solid black, or none.
TEST(IconDrawing, ABitmapEntryShowsExactlyWhenThePlatformDrawsItsFormat) {
  const struct {
    const char* what;
    std::string entry;
    bool shown;
  } cases[] = {
      {"1 bit", redEntry(1, 0, true), true},
      {"4 bits", redEntry(4, 0, true), true},
      {"8 bits", redEntry(8, 0, true), true},
      {"16 bits", redEntry(16, 0, true), true},
      {"16-bit bit fields", redEntry(16, 3, true), true},
      {"24 bits", redEntry(24, 0, true), true},
      {"32 bits", redEntry(32, 0, true), true},
      {"32-bit bit fields", redEntry(32, 3, true), true},
      {"32 bits without a mask", redEntry(32, 0, false), true},
      {"8 bits without a mask", redEntry(8, 0, false), true},
      {"bit count 0", redEntry(0, 0, true), false},
      {"bit count 2", redEntry(2, 0, true), false},
      {"bit count 64", redEntry(64, 0, true), false},
      {"bit count 65535", redEntry(65535, 0, true), false},
      {"8-bit bit fields", redEntry(8, 3, true), false},
      {"planes 0", redEntry(8, 0, true, 0), false},
      {"a BITMAPV4HEADER", redEntry(8, 0, true, 1, 108), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platformDrawsRed(c.entry), c.shown) << c.what << ": the platform's own drawing";
    Canvas canvas(170, 220);
    const bool hasPicture = paintIcon(iconAround(c.entry), canvas);
    EXPECT_EQ(hasPicture, c.shown) << c.what;
    EXPECT_EQ(canvas.at(85, 110), c.shown ? red : faceColour) << c.what;
  }
}

}  // namespace
