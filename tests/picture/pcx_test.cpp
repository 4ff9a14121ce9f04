#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PictureFixtures.h"

namespace {

const std::string folder = "pcx/";

TEST(PcxDecoder, ShowsWhatImageMagickReads) {
  struct Case {
    const char* file;
    PixelLayout layout;
    int32_t width, height, stride;
    const char* expected;  // ImageMagick's reading, recorded by make.py
  };
  const Case cases[] = {
      {"p256.pcx", PixelLayout::indexed8, 13, 7, 16, "p256.pcx.rgb"},  // bytes-per-line 13, odd
      {"p256-bpl14.pcx", PixelLayout::indexed8, 13, 7, 16, "p256-bpl14.pcx.rgb"},
      {"p256-window-offset.pcx", PixelLayout::indexed8, 13, 7, 16, "p256-window-offset.pcx.rgb"},
      {"runs-across-rows.pcx", PixelLayout::indexed8, 13, 7, 16, "runs-across-rows.pcx.rgb"},
      // Decoded as one plane, whatever the plane count says: the pixels of p256.pcx.
      {"p256-three-planes.pcx", PixelLayout::indexed8, 13, 7, 16, "p256.pcx.rgb"},
      {"mono.pcx", PixelLayout::mono1, 13, 7, 4, "mono.pcx.rgb"},
      // Rows of 4 bytes for 21 bits: every row starts on a bytes-per-line boundary, not sheared.
      {"mono-w21-bpl4.pcx", PixelLayout::mono1, 21, 7, 4, "mono-w21-bpl4.pcx.rgb"},
  };
  for (const Case& c : cases) {
    StillPicture picture;
    ASSERT_EQ(decodeFixture(folder + c.file, picture), DecodeStatus::decoded) << c.file;
    EXPECT_EQ(picture.kind, c.layout == PixelLayout::mono1 ? PictureKind::pcxMono : PictureKind::pcx256) << c.file;
    EXPECT_EQ(picture.layout, c.layout) << c.file;
    EXPECT_EQ(picture.width, c.width) << c.file;
    EXPECT_EQ(picture.height, c.height) << c.file;
    EXPECT_EQ(picture.stride, c.stride) << c.file;
    EXPECT_EQ(rgbOf(picture), readFixture(folder + c.expected)) << c.file;
  }
}

// Without the marker byte 12 before a palette the indices stand, shown in greys.
TEST(PcxDecoder, NoPaletteMarkerShowsTheIndicesInGreys) {
  StillPicture withPalette, without;
  ASSERT_EQ(decodeFixture(folder + "p256.pcx", withPalette), DecodeStatus::decoded);
  ASSERT_EQ(decodeFixture(folder + "p256-no-palette.pcx", without), DecodeStatus::decoded);
  ASSERT_EQ(without.pixels.size(), withPalette.pixels.size());
  EXPECT_EQ(std::memcmp(without.pixels.data(), withPalette.pixels.data(), without.pixels.size()), 0);
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& entry = without.palette[i];
    EXPECT_TRUE(entry.red == i && entry.green == i && entry.blue == i) << "entry " << i;
  }
}

// Worked out by hand, since ImageMagick reads 192 as a run of none: C0 C2 05 is 192, 5, 5.
TEST(PcxDecoder, ByteOf192IsOneDataByte) {
  StillPicture picture;
  ASSERT_EQ(decodeFixture(folder + "literal-192.pcx", picture), DecodeStatus::decoded);
  ASSERT_EQ(picture.width, 3);
  const unsigned char* row = picture.pixels.data();
  EXPECT_EQ(std::string(row, row + 3), std::string("\xC0\x05\x05"));
}

TEST(PcxDecoder, RefusesWhatItCannotShow) {
  const FixtureRefusal cases[] = {
      {"header-only.pcx", DecodeStatus::truncated},
      {"p256-truncated.pcx", DecodeStatus::truncated},
      {"p256-cut-before-palette.pcx", DecodeStatus::truncated},  // the palette is no image data
      {"mono-truncated.pcx", DecodeStatus::truncated},
      {"p256-bpl-short.pcx", DecodeStatus::malformed},  // bytes-per-line 12 for 13 pixels
      {"p256-reversed.pcx", DecodeStatus::malformed},
      // 16000 x 16000 passes the size gate; 79 bytes of image data cannot back it.
      {"p256-oversized.pcx", DecodeStatus::tooLarge},
  };
  expectFixtureRefusals(folder, cases);
}

}  // namespace
