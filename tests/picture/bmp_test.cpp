#include <gtest/gtest.h>

#include <string>

#include "PictureFixtures.h"

namespace {

const std::string folder = "bmp/";

std::string rgb(std::initializer_list<uint32_t> colours) {
  std::string out;
  for (uint32_t c : colours) out += {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
  return out;
}

// 13 x 7, so that every bit depth pads its rows; the expected pixels are ImageMagick's reading
// of each file, recorded beside it by make.py.
TEST(BmpDecoder, ShowsWhatImageMagickReads) {
  const char* const files[] = {
      "bits1.bmp",         "bits4.bmp",  "bits4-colours-unset.bmp", "bits4-v5.bmp",  "bits8.bmp",
      "bits8-topdown.bmp", "bits24.bmp", "bits24-topdown.bmp",      "bits24-v5.bmp", "bits32.bmp",
  };
  for (const char* name : files) {
    StillPicture picture;
    ASSERT_EQ(decodeFixture(folder + name, picture), DecodeStatus::decoded) << name;
    EXPECT_EQ(picture.kind, PictureKind::bmp) << name;
    EXPECT_EQ(picture.layout, PixelLayout::bgr24) << name;
    EXPECT_EQ(picture.width, 13) << name;
    EXPECT_EQ(picture.height, 7) << name;
    EXPECT_EQ(picture.stride, 40) << name;
    EXPECT_EQ(rgbOf(picture), readFixture(folder + name + ".rgb")) << name;
  }
}

// Worked out by hand: ImageMagick refuses the file. A table of two entries; the rows, bottom
// first, hold indices 0 1 2 255 and 1 0 3 1; indices beyond the table show black.
TEST(BmpDecoder, ColourIndexBeyondTheTableShowsBlack) {
  StillPicture picture;
  ASSERT_EQ(decodeFixture(folder + "index-beyond-table.bmp", picture), DecodeStatus::decoded);
  EXPECT_EQ(rgbOf(picture), rgb({0xA0B0C0, 0x302010, 0x000000, 0xA0B0C0,  //
                                 0x302010, 0xA0B0C0, 0x000000, 0x000000}));
}

TEST(BmpDecoder, RefusesWhatItDoesNotShow) {
  const FixtureRefusal cases[] = {
      {"rle8.bmp", DecodeStatus::unsupported},
      {"bits16.bmp", DecodeStatus::unsupported},
      {"bitfields32.bmp", DecodeStatus::unsupported},  // ImageMagick's default for 32 bits with alpha
      {"os2-core-header.bmp", DecodeStatus::malformed},  // an information header below 40 bytes
      {"offset-in-table.bmp", DecodeStatus::malformed},
      {"offset-in-headers.bmp", DecodeStatus::malformed},
      {"zero-width.bmp", DecodeStatus::malformed},
      {"size-overflow.bmp", DecodeStatus::tooLarge},  // 65536 x 65536: 0 in 32-bit arithmetic
      {"height-int32-min.bmp", DecodeStatus::tooLarge},
      {"truncated-pixels.bmp", DecodeStatus::truncated},
      {"truncated-table.bmp", DecodeStatus::truncated},
      {"eight-bytes.bmp", DecodeStatus::truncated},
  };
  expectFixtureRefusals(folder, cases);
}

}  // namespace
