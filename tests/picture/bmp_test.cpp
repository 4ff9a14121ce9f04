#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "picture/Decoders.h"

namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(RETUSCAN_PICTURE_FIXTURES) + "/bmp/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

DecodeStatus decodeFixture(const std::string& name, DecodedPicture& picture) {
  const std::string bytes = fixture(name);
  EXPECT_FALSE(bytes.empty()) << name << " is missing";
  return decodePicture(BytesRef(bytes.data(), static_cast<int32_t>(bytes.size())), false, picture);
}

// As ImageMagick's rgb:- writes it: rows top first, red, green, blue, no padding.
std::string asRgb(const DecodedPicture& picture) {
  std::string rgb;
  for (int32_t y = 0; y < picture.height; ++y) {
    const unsigned char* row = picture.pixels.data() + static_cast<size_t>(y) * picture.stride;
    for (int32_t x = 0; x < picture.width; ++x) {
      const unsigned char* bgr = row + 3 * x;
      rgb += {static_cast<char>(bgr[2]), static_cast<char>(bgr[1]), static_cast<char>(bgr[0])};
    }
  }
  return rgb;
}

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
    DecodedPicture picture;
    ASSERT_EQ(decodeFixture(name, picture), DecodeStatus::decoded) << name;
    EXPECT_EQ(picture.kind, PictureKind::bmp) << name;
    EXPECT_EQ(picture.layout, PixelLayout::bgr24) << name;
    EXPECT_EQ(picture.width, 13) << name;
    EXPECT_EQ(picture.height, 7) << name;
    EXPECT_EQ(picture.stride, 40) << name;
    EXPECT_EQ(asRgb(picture), fixture(std::string(name) + ".rgb")) << name;
  }
}

// Worked out by hand: ImageMagick refuses the file. A table of two entries; the rows, bottom
// first, hold indices 0 1 2 255 and 1 0 3 1; indices beyond the table show black.
TEST(BmpDecoder, ColourIndexBeyondTheTableShowsBlack) {
  DecodedPicture picture;
  ASSERT_EQ(decodeFixture("index-beyond-table.bmp", picture), DecodeStatus::decoded);
  EXPECT_EQ(asRgb(picture), rgb({0xA0B0C0, 0x302010, 0x000000, 0xA0B0C0,  //
                                 0x302010, 0xA0B0C0, 0x000000, 0x000000}));
}

TEST(BmpDecoder, RefusesWhatItDoesNotShow) {
  struct Case {
    const char* file;
    DecodeStatus status;
  };
  const Case cases[] = {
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
  for (const Case& c : cases) {
    DecodedPicture picture;
    picture.width = -1;
    EXPECT_EQ(decodeFixture(c.file, picture), c.status) << c.file;
    EXPECT_EQ(picture.width, -1) << c.file << " changed the picture";
    EXPECT_TRUE(picture.pixels.empty()) << c.file;
  }
}

}  // namespace
