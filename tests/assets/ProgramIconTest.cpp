// The program icon: one 128 x 128 image in 32-bit BGRA, stored as a bitmap with an AND mask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssetFile.h"
#include "AssetReader.h"

namespace {

constexpr std::uint32_t side = 128;
// The 6-byte icon header and a single 16-byte entry: the image starts at byte 22.
constexpr std::size_t directorySize = 6 + 16;
constexpr std::size_t bitmapHeaderSize = 40;
constexpr std::size_t colourSize = side * side * 4;
constexpr std::size_t maskRowSize = side / 8;  // 128 bits: already a whole number of 32-bit words
// 40 + 65536 + 2048 = 67624 bytes.
constexpr std::size_t imageSize = bitmapHeaderSize + colourSize + maskRowSize * side;

struct Bgra {
  int blue, green, red, alpha;
};

// Reads icon.ico once for all tests. The pixel helpers compute offsets from the constants above
// rather than from the file's own fields, so they are right only for the layout that the first two
// tests check.
class ProgramIcon : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bytes = new std::vector<std::uint8_t>(readAssetFile("icon.ico")); }
  static void TearDownTestSuite() { delete bytes; }

  AssetReader reader() const { return AssetReader(*bytes); }

  // (x, y) from the top left; the bitmap itself runs bottom-up.
  Bgra pixel(std::uint32_t x, std::uint32_t y) const {
    // The top row is stored last: (0, 0) is at 22 + 40 + 127 * 128 * 4 = 65086. Both coordinates
    // must be below side.
    const std::size_t at = directorySize + bitmapHeaderSize + (std::size_t{side - 1 - y} * side + x) * 4;
    const AssetReader r = reader();
    return Bgra{r.u8(at), r.u8(at + 1), r.u8(at + 2), r.u8(at + 3)};
  }
  bool masked(std::uint32_t x, std::uint32_t y) const {
    // The mask follows the colour rows and is bottom-up as well. It has one bit per pixel, the
    // leftmost in the highest bit: x = 10 is in byte 1 under 0x20. A set bit means transparent.
    const std::size_t at = directorySize + bitmapHeaderSize + colourSize + std::size_t{side - 1 - y} * maskRowSize + x / 8;
    return (reader().u8(at) & (0x80 >> (x % 8))) != 0;
  }

  static std::vector<std::uint8_t>* bytes;
};
std::vector<std::uint8_t>* ProgramIcon::bytes;

TEST_F(ProgramIcon, DirectoryListsOneImageOf128PixelsIn32Bits) {
  const AssetReader r = reader();
  EXPECT_EQ(r.le16(0), 0) << "reserved";
  EXPECT_EQ(r.le16(2), 1) << "type: icon";
  EXPECT_EQ(r.le16(4), 1) << "image count";
  // Width and height are single bytes here, enough for 128.
  EXPECT_EQ(r.u8(6), side);
  EXPECT_EQ(r.u8(7), side);
  EXPECT_EQ(r.le16(10), 1) << "planes";
  EXPECT_EQ(r.le16(12), 32) << "bits per pixel";
  EXPECT_EQ(r.le32(14), imageSize) << "image bytes";
  EXPECT_EQ(r.le32(18), directorySize) << "image offset";
  // Nothing may follow the image: 22 + 67624 = 67646 bytes.
  EXPECT_EQ(bytes->size(), directorySize + imageSize);
}

TEST_F(ProgramIcon, ImageIsABitmapWithDoubledHeightForTheMask) {
  const AssetReader r = reader();
  const std::size_t header = directorySize;
  EXPECT_EQ(r.le32(header), bitmapHeaderSize) << "BITMAPINFOHEADER, not an embedded PNG";
  EXPECT_EQ(r.le32(header + 4), side);
  // The format counts both bitmaps in the height, so 128 visible rows are stored as 256.
  EXPECT_EQ(r.le32(header + 8), 2 * side) << "colour rows plus mask rows";
  EXPECT_EQ(r.le16(header + 12), 1) << "planes";
  EXPECT_EQ(r.le16(header + 14), 32) << "bits per pixel";
  EXPECT_EQ(r.le32(header + 16), 0u) << "BI_RGB";
}

// The mask bit must be set exactly where alpha is 0, so a partly transparent pixel, even with
// alpha 1, has to stay unmasked.
TEST_F(ProgramIcon, CornersAreTransparentAndTheMaskFollowsAlpha) {
  const std::uint32_t last = side - 1;
  const std::uint32_t corners[][2] = {{0, 0}, {last, 0}, {0, last}, {last, last}};
  for (const auto& corner : corners)
    EXPECT_EQ(pixel(corner[0], corner[1]).alpha, 0) << corner[0] << ", " << corner[1];
  // Where a painter ignores alpha, the mask alone decides what shows through.
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x)
      ASSERT_EQ(masked(x, y), pixel(x, y).alpha == 0) << x << ", " << y;
}

// Samples the middle 64 x 64 pixels, 4096 in all, and asks for more than 1024 blue and more than
// 512 white ones. The limits are loose so that blended letter edges, which may count as neither,
// do not matter.
TEST_F(ProgramIcon, CentreIsAnOpaqueBlueTileWithWhiteLetters) {
  int blue = 0, white = 0;
  for (std::uint32_t y = 32; y < 96; ++y)
    for (std::uint32_t x = 32; x < 96; ++x) {
      const Bgra c = pixel(x, y);
      ASSERT_EQ(c.alpha, 255) << x << ", " << y;
      // No pixel counts twice: white needs red above 240, and blue would then have to exceed 320.
      blue += c.blue > c.red + 80 && c.blue > c.green + 40;
      white += c.red > 240 && c.green > 240 && c.blue > 240;
    }
  EXPECT_GT(blue, 64 * 64 / 4) << "the tile should be blue";
  EXPECT_GT(white, 64 * 64 / 8) << "the letters should be white";
}

}  // namespace
