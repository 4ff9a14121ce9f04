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
    const char* expected;  // ImageMagick's reading, recorded by make.py: rgb, or rgba for bgra32
  };
  const Case cases[] = {
      {"p256.pcx", PixelLayout::indexed8, 13, 7, 16, "p256.pcx.rgb"},  // bytes-per-line 13, odd
      {"p256-bpl14.pcx", PixelLayout::indexed8, 13, 7, 16, "p256-bpl14.pcx.rgb"},
      {"p256-window-offset.pcx", PixelLayout::indexed8, 13, 7, 16, "p256-window-offset.pcx.rgb"},
      {"runs-across-rows.pcx", PixelLayout::indexed8, 13, 7, 16, "runs-across-rows.pcx.rgb"},
      // A plane count of 0, as some writers leave it: one plane, as the format's reading has it.
      {"p256-no-planes.pcx", PixelLayout::indexed8, 13, 7, 16, "p256.pcx.rgb"},
      // Three planes of 8 bits, each plane's bytes-per-line in turn in every scan line.
      {"colour.pcx", PixelLayout::bgr24, 13, 7, 40, "colour.pcx.rgb"},
      {"colour-bpl14.pcx", PixelLayout::bgr24, 13, 7, 40, "colour-bpl14.pcx.rgb"},  // each plane padded
      {"colour-runs-across-planes.pcx", PixelLayout::bgr24, 13, 7, 40, "colour-runs-across-planes.pcx.rgb"},
      // A fourth plane: straight alpha, composed only when drawn.
      {"colour-alpha.pcx", PixelLayout::bgra32, 13, 7, 52, "colour-alpha.pcx.rgba"},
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
    const std::string pixels = c.layout == PixelLayout::bgra32 ? rgbaOf(picture.view()) : rgbOf(picture);
    EXPECT_EQ(pixels, readFixture(folder + c.expected)) << c.file;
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
      {"colour-truncated.pcx", DecodeStatus::truncated},
      {"p256-three-planes.pcx", DecodeStatus::truncated},  // the data of one plane for three
      {"p256-bpl-short.pcx", DecodeStatus::malformed},  // bytes-per-line 12 for 13 pixels
      {"p256-reversed.pcx", DecodeStatus::malformed},
      // 16000 x 16000 passes the size gate; 79 bytes of image data cannot back it.
      {"p256-oversized.pcx", DecodeStatus::tooLarge},
      // Plane counts that are neither one nor colour's three or four, and one bit in four planes.
      {"colour-two-planes.pcx", DecodeStatus::unsupported},
      {"mono-four-planes.pcx", DecodeStatus::unsupported},
  };
  expectFixtureRefusals(folder, cases);
}

}  // namespace
