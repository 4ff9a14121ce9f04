#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "PictureFixtures.h"

namespace {

// The png/ fixture `name`.
std::string fixture(const std::string& name) { return readFixture("png/" + name); }

// The pixel at x, y as red, green, blue, alpha, from the decoder's blue-green-red-alpha rows.
struct Rgba {
  int red, green, blue, alpha;
};
Rgba pixelAt(const StillPicture& picture, int32_t x, int32_t y) {
  const unsigned char* p = picture.pixels.data() + y * picture.stride + x * 4;
  return {p[2], p[1], p[0], p[3]};
}

struct ReferenceCase {
  const char* file;
  int32_t width, height;
};

// NAME.rgba is what ImageMagick decodes NAME.png to; for 8-bit files the simplified reader changes
// nothing, and alpha stays straight.
TEST(PngDecoder, EightBitFilesMatchImageMagick) {
  const ReferenceCase cases[] = {
      {"rgba.png", 7, 3},     // alpha 255, 0 (colour kept), 128, 1, 254 and 64
      {"palette.png", 9, 4},  // 4-bit indices, tRNS making two entries transparent and half so
      {"grey.png", 11, 2},    // 4-bit grey, widened by 17
  };
  for (const ReferenceCase& c : cases) {
    const std::string name = c.file;
    const std::string reference = fixture(name.substr(0, name.size() - 4) + ".rgba");
    ASSERT_EQ(reference.size(), size_t(c.width) * c.height * 4) << name;
    StillPicture picture;
    ASSERT_EQ(decodePng(viewOf(fixture(name)), picture), DecodeStatus::decoded) << name;
    EXPECT_EQ(picture.kind, PictureKind::png);
    EXPECT_EQ(picture.layout, PixelLayout::bgra32);
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    ASSERT_EQ(picture.stride, c.width * 4);
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x) {
        const unsigned char* expected = reinterpret_cast<const unsigned char*>(&reference[(y * c.width + x) * 4]);
        const Rgba ours = pixelAt(picture, x, y);
        EXPECT_TRUE(ours.red == expected[0] && ours.green == expected[1] && ours.blue == expected[2] &&
                    ours.alpha == expected[3])
            << name << " at " << x << "," << y << ": " << ours.red << " " << ours.green << " " << ours.blue << " "
            << ours.alpha << " against " << int(expected[0]) << " " << int(expected[1]) << " " << int(expected[2])
            << " " << int(expected[3]);
      }
  }
}

// 16-bit samples without colour-space chunks are linear light to libpng's simplified reader, which
// encodes them for a screen gamma of 2.2 (its PNG_GAMMA_sRGB): 255 × (v / 65535)^(1 / 2.2). It looks
// a sample up by its top 11 bits, so very dark samples may land one step off the exact value.
// ImageMagick reads the same samples as sRGB and reduces them to v / 257, which is darker.
int linearToScreen(int sample) { return static_cast<int>(std::lround(255 * std::pow(sample / 65535.0, 1 / 2.2))); }

void expectLinearLight(const Rgba& ours, const int (&samples)[3], const std::string& where) {
  const int decoded[3] = {ours.red, ours.green, ours.blue};
  for (int channel = 0; channel < 3; ++channel) {
    const int sample = samples[channel];
    EXPECT_LE(std::abs(decoded[channel] - linearToScreen(sample)), 1)
        << where << " channel " << channel << ": " << decoded[channel] << " from " << sample;
    if (sample > 0 && sample < 65535) {
      EXPECT_GT(decoded[channel], (sample + 128) / 257) << where << " lighter than the 8-bit reduction";
    }
  }
  EXPECT_EQ(ours.alpha, 255) << where;
}

TEST(PngDecoder, SixteenBitSamplesAreLinearLight) {
  // rgb16.png's one row, as make.py writes it.
  const int samples[3][3] = {{0, 65535, 32768}, {1000, 32896, 49152}, {100, 13107, 64000}};
  StillPicture picture;
  ASSERT_EQ(decodePng(viewOf(fixture("rgb16.png")), picture), DecodeStatus::decoded);
  ASSERT_EQ(picture.width, 3);
  for (int32_t x = 0; x < 3; ++x) expectLinearLight(pixelAt(picture, x, 0), samples[x], "rgb16.png x " + std::to_string(x));
}

TEST(PngDecoder, PlaceholderIsShownFromLinearLight) {
  struct Sample {
    int32_t x, y;
    int rgb[3];  // convert placeholder.png -depth 16 -crop 1x1+X+Y txt:-
  };
  const Sample samples[] = {
      {0, 0, {57568, 57568, 57568}},     {80, 110, {45516, 45321, 45321}}, {20, 200, {24519, 24079, 24079}},
      {147, 105, {64507, 1799, 3341}},   {0, 219, {18504, 17990, 17990}},
  };
  StillPicture picture;
  const std::string placeholder = readFile(std::string(RETUSCAN_PICTURE_FIXTURES) + "/../../../assets/placeholder.png");
  ASSERT_EQ(decodePng(viewOf(placeholder), picture), DecodeStatus::decoded);
  ASSERT_EQ(picture.width, 160);
  ASSERT_EQ(picture.height, 220);
  for (const Sample& s : samples)
    expectLinearLight(pixelAt(picture, s.x, s.y), s.rgb,
                      "placeholder at " + std::to_string(s.x) + "," + std::to_string(s.y));
}

TEST(PngDecoder, Refusals) {
  const RefusalCase cases[] = {
      {"nothing", "", DecodeStatus::malformed},
      {"signature only", "\x89PNG\r\n\x1a\n", DecodeStatus::malformed},
      // The gate refuses these from the IHDR alone, before the pixels are allocated or read.
      {"12000 x 12000 is past the gate of 512 MiB", fixture("beyond_gate.png"), DecodeStatus::tooLarge},
      {"65536 x 16384, where PNG_IMAGE_SIZE wraps to 0", fixture("size_wraps.png"), DecodeStatus::tooLarge},
      {"image data cut short", fixture("idat_cut.png"), DecodeStatus::malformed},
  };
  expectRefusals(cases, decodePng);
}

}  // namespace
