// The placeholder picture as an image: the grey gradient and the red prompt across its middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "AssetFile.h"
#include "AssetReader.h"
#include "PngReading.h"

namespace {

// The prompt's band, with a margin for anti-aliasing; no red may show outside it.
constexpr std::uint32_t bandTop = 88, bandBottom = 112, bandLeft = 6, bandRight = 152;

// The grey gradient cannot pass, its three channels being nearly equal. Nor does a half-blended
// stroke edge: (251, 7, 13) mixed evenly with grey 150 gives about (200, 78, 81).
bool isRed(Rgb8 c) { return c.red > 200 && c.green < 80 && c.blue < 80; }

bool near(Rgb8 actual, Rgb8 expected, int tolerance) {
  return std::abs(actual.red - expected.red) <= tolerance && std::abs(actual.green - expected.green) <= tolerance &&
         std::abs(actual.blue - expected.blue) <= tolerance;
}

class PlaceholderImage : public ::testing::Test {
 protected:
  // Decodes the picture once for all tests, which only read it. Width and height stay 0 when there
  // is no IHDR, and the Rgb16Image constructor then throws.
  static void SetUpTestSuite() {
    const std::vector<std::uint8_t> bytes = readAssetFile("placeholder.png");
    const AssetReader file(bytes);
    std::vector<std::uint8_t> stream;
    std::uint32_t width = 0, height = 0;
    for (const PngChunk& chunk : readPngChunks(file).chunks) {
      if (chunk.type == "IHDR") width = file.be32(chunk.dataAt), height = file.be32(chunk.dataAt + 4);
      // One zlib stream may be split over several IDAT chunks, so their data is joined in file
      // order before inflating.
      if (chunk.type == "IDAT") stream.insert(stream.end(), file.span(chunk.dataAt, chunk.length),
                                              file.span(chunk.dataAt, chunk.length) + chunk.length);
    }
    // The image keeps its own decoded pixels, so the file bytes and the stream may go out of scope
    // here.
    image = new Rgb16Image(stream, width, height);
  }
  static void TearDownTestSuite() { delete image; }

  static const Rgb16Image* image;
};
const Rgb16Image* PlaceholderImage::image;

TEST_F(PlaceholderImage, CornersFollowTheGreyGradient) {
  struct Corner {
    const char* name;
    std::uint32_t x, y;
    Rgb8 colour;
  };
  const Corner corners[] = {
      {"top left", 0, 0, {224, 224, 224}},
      {"top right", 159, 0, {255, 255, 255}},
      {"bottom left", 0, 219, {72, 70, 70}},
      {"bottom right", 159, 219, {158, 157, 157}},
  };
  for (const Corner& corner : corners)
    EXPECT_TRUE(near(image->at(corner.x, corner.y), corner.colour, 6))
        << corner.name << " is " << image->at(corner.x, corner.y);
}

TEST_F(PlaceholderImage, RedPromptSpansTheMiddleBand) {
  int redPixels = 0, brightRedPixels = 0;
  // The bounds start inside out, so the first red pixel sets all four. With no red at all, left
  // stays at the image's width and fails its check below.
  std::uint32_t left = image->width(), right = 0, top = image->height(), bottom = 0;
  for (std::uint32_t y = bandTop; y <= bandBottom; ++y)
    for (std::uint32_t x = bandLeft; x <= bandRight; ++x) {
      const Rgb8 c = image->at(x, y);
      if (!isRed(c)) continue;
      ++redPixels;
      // The comparison adds 0 or 1: this counts the pixels within 6 of the full red, leaving out
      // softer edge pixels that still pass isRed.
      brightRedPixels += near(c, {251, 7, 13}, 6);
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  EXPECT_GT(redPixels, 500) << "too little of the prompt is red";
  EXPECT_GT(brightRedPixels, 300) << "the strokes' inside should be the full red";
  // Each side of the red area must come within 6 pixels of the band's edge: 6 + 6 = 12, 152 - 6 =
  // 146, 88 + 6 = 94 and 112 - 6 = 106.
  EXPECT_LE(left, 12u);
  EXPECT_GE(right, 146u);
  EXPECT_LE(top, 94u);
  EXPECT_GE(bottom, 106u);
}

TEST_F(PlaceholderImage, NoRedOutsideTheMiddleBand) {
  for (std::uint32_t y = 0; y < image->height(); ++y)
    for (std::uint32_t x = 0; x < image->width(); ++x) {
      const bool inBand = y >= bandTop && y <= bandBottom && x >= bandLeft && x <= bandRight;
      if (!inBand) {
        // ASSERT ends the test at the first stray pixel, where EXPECT could print thousands of
        // failures.
        ASSERT_FALSE(isRed(image->at(x, y))) << "at " << x << ", " << y << ": " << image->at(x, y);
      }
    }
}

}  // namespace
