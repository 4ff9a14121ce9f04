#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "picture/Averaging.h"

namespace {

// A source picture built by the test: its own storage, padded rows, and a view onto it.
struct Source {
  PixelLayout layout = PixelLayout::bgr24;
  int32_t width = 0, height = 0, stride = 0;
  std::vector<unsigned char> bytes;
  PaletteEntry palette[256] = {};

  Source(PixelLayout l, int32_t w, int32_t h) : layout(l), width(w), height(h) {
    const int bits = l == PixelLayout::bgr24 ? 24 : l == PixelLayout::bgra32 ? 32 : l == PixelLayout::indexed8 ? 8 : 1;
    stride = ((w * bits + 7) / 8 + 3) & ~3;
    bytes.assign(static_cast<size_t>(stride) * h, 0);
  }
  PixelView view() const {
    PixelView v;
    v.layout = layout;
    v.width = width;
    v.height = height;
    v.stride = stride;
    v.pixels = bytes.data();
    v.palette = palette;
    return v;
  }
  unsigned char* row(int32_t y) { return bytes.data() + static_cast<size_t>(y) * stride; }
};

// What one source pixel shows, read the plain way for each layout: blue, green, red.
std::array<int, 3> shownColour(const Source& s, int32_t x, int32_t y, Rgb background) {
  const unsigned char* row = s.bytes.data() + static_cast<size_t>(y) * s.stride;
  auto entry = [&](int index) {
    const PaletteEntry& e = s.palette[index];
    return std::array<int, 3>{e.blue, e.green, e.red};
  };
  switch (s.layout) {
    case PixelLayout::bgr24: return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    case PixelLayout::bgra32: {
      const unsigned char* p = row + 4 * x;
      return {composeChannel(p[0], p[3], background.blue), composeChannel(p[1], p[3], background.green),
              composeChannel(p[2], p[3], background.red)};
    }
    case PixelLayout::indexed8: return entry(row[x]);
    case PixelLayout::mono1: return entry((row[x / 8] >> (7 - x % 8)) & 1);
    default: return {0, 0, 0};
  }
}

// The slow, obvious average: each target pixel against the source pixels around it, weighted by
// the area they share. Coordinates are scaled by the target's size on each axis (target x spans
// [x·Sw, (x+1)·Sw), source i spans [i·Tw, (i+1)·Tw)) so that every area is a whole number
// that doubles hold exactly, and a tie of .5 really is one.
std::vector<unsigned char> referenceAverage(const Source& s, Rgb background, int32_t tw, int32_t th) {
  const int32_t stride = (tw * 3 + 3) & ~3;
  std::vector<unsigned char> out(static_cast<size_t>(stride) * th, 0);
  auto overlap = [](double a0, double a1, double b0, double b1) { return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)); };
  for (int32_t y = 0; y < th; ++y)
    for (int32_t x = 0; x < tw; ++x) {
      double sum[3] = {0, 0, 0}, area = 0;
      // Only the source pixels near the target pixel, a generous superset of those it covers.
      const int32_t i0 = std::max(0, x * s.width / tw - 1), i1 = std::min(s.width, (x + 1) * s.width / tw + 2);
      const int32_t j0 = std::max(0, y * s.height / th - 1), j1 = std::min(s.height, (y + 1) * s.height / th + 2);
      for (int32_t j = j0; j < j1; ++j)
        for (int32_t i = i0; i < i1; ++i) {
          const double a = overlap(double(x) * s.width, double(x + 1) * s.width, double(i) * tw, double(i + 1) * tw) *
                           overlap(double(y) * s.height, double(y + 1) * s.height, double(j) * th, double(j + 1) * th);
          if (a == 0) continue;
          const std::array<int, 3> colour = shownColour(s, i, j, background);
          for (int c = 0; c < 3; ++c) sum[c] += a * colour[c];
          area += a;
        }
      for (int c = 0; c < 3; ++c)
        out[static_cast<size_t>(y) * stride + 3 * x + c] = static_cast<unsigned char>(std::floor(sum[c] / area + 0.5));
    }
  return out;
}

std::vector<unsigned char> averaged(const Source& s, Rgb background, int32_t tw, int32_t th) {
  PixelBuffer target;
  if (!averagePixels(s.view(), background, tw, th, target)) return {};
  return std::vector<unsigned char>(target.data(), target.data() + target.size());
}

const char* layoutName(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::bgr24: return "bgr24";
    case PixelLayout::bgra32: return "bgra32";
    case PixelLayout::indexed8: return "indexed8";
    case PixelLayout::mono1: return "mono1";
    default: return "other";
  }
}

// Random pixels everywhere, row padding included: the padding must never reach the result.
// Alphas lean to 0 and 255, where the composition has its own rules.
void fillRandomly(Source& s, std::mt19937& random) {
  for (unsigned char& b : s.bytes) b = static_cast<unsigned char>(random());
  if (s.layout == PixelLayout::bgra32)
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x) {
        const unsigned pick = random() % 4;
        if (pick < 2) s.row(y)[4 * x + 3] = pick == 0 ? 0 : 255;
      }
  for (PaletteEntry& e : s.palette) e = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), 0};
}

TEST(Averaging, MatchesTheAreaWeightedReferenceForEveryLayout) {
  std::mt19937 random(20240611);
  const PixelLayout layouts[] = {PixelLayout::bgr24, PixelLayout::bgra32, PixelLayout::indexed8, PixelLayout::mono1};
  for (int round = 0; round < 400; ++round) {
    const PixelLayout layout = layouts[round % 4];
    // Sizes from 1 up, so that shrinking, enlarging, equal sizes and a mix of them on the two
    // axes all come up, with widths that are not multiples of 4.
    Source s(layout, 1 + random() % 23, 1 + random() % 23);
    fillRandomly(s, random);
    const int32_t tw = 1 + random() % 31, th = 1 + random() % 31;
    const Rgb background{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
    ASSERT_EQ(averaged(s, background, tw, th), referenceAverage(s, background, tw, th))
        << layoutName(layout) << ' ' << s.width << 'x' << s.height << " to " << tw << 'x' << th;
  }
}

TEST(Averaging, TheBoxSizesFromTheirSources) {
  std::mt19937 random(7);
  struct Case {
    PixelLayout layout;
    int32_t width, height;
  };
  // The placeholder's 160 columns widened to 170, a 16-pixel GIF enlarged to the box, a shrink.
  const Case cases[] = {{PixelLayout::bgra32, 160, 40}, {PixelLayout::indexed8, 16, 16}, {PixelLayout::bgr24, 341, 450}};
  for (const Case& c : cases) {
    Source s(c.layout, c.width, c.height);
    fillRandomly(s, random);
    EXPECT_EQ(averaged(s, Rgb{240, 240, 240}, 170, 220), referenceAverage(s, Rgb{240, 240, 240}, 170, 220))
        << c.width << 'x' << c.height;
  }
}

// Grey bgr24 rows in, grey rows out, worked out by hand from the covered areas.
TEST(Averaging, RoundsToNearestWithHalvesUp) {
  struct Case {
    const char* name;
    int32_t width, height;
    std::vector<int> greys;
    int32_t targetWidth, targetHeight;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"a half rounds up", 2, 1, {0, 1}, 1, 1, {1}},
      {"a third rounds down", 3, 1, {0, 0, 1}, 1, 1, {0}},
      {"two thirds round up", 3, 1, {0, 1, 1}, 1, 1, {1}},
      {"a quarter of a square", 2, 2, {0, 0, 0, 1}, 1, 1, {0}},
      {"three quarters of a square", 2, 2, {0, 1, 1, 1}, 1, 1, {1}},
      {"half a square", 2, 2, {0, 0, 1, 1}, 1, 1, {1}},
      // Target 0 covers [0, 1.5): (10 + 20/2) / 1.5 = 13.3; target 1 covers [1.5, 3): (20/2 + 40) / 1.5 = 33.3.
      {"three shrunk to two", 3, 1, {10, 20, 40}, 2, 1, {13, 33}},
      // The middle target column covers [2/3, 4/3): a third of each source column.
      {"two enlarged to three", 2, 1, {0, 255}, 3, 1, {0, 128, 255}},
      {"two enlarged to three down", 1, 2, {0, 255}, 1, 3, {0, 128, 255}},
      {"one pixel fills the target", 1, 1, {77}, 3, 2, {77, 77, 77, 77, 77, 77}},
      // 5 columns into 2: [0, 2.5) and [2.5, 5); (0+0+100/2) / 2.5 = 20, (100/2+200+250) / 2.5 = 200.
      {"five shrunk to two", 5, 1, {0, 0, 100, 200, 250}, 2, 1, {20, 200}},
  };
  for (const Case& c : cases) {
    Source s(PixelLayout::bgr24, c.width, c.height);
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x) std::memset(s.row(y) + 3 * x, c.greys[y * c.width + x], 3);
    PixelBuffer target;
    ASSERT_TRUE(averagePixels(s.view(), Rgb{0, 0, 0}, c.targetWidth, c.targetHeight, target)) << c.name;
    const int32_t stride = bgr24Stride(c.targetWidth);
    ASSERT_EQ(target.size(), static_cast<size_t>(stride) * c.targetHeight) << c.name;
    for (int32_t y = 0; y < c.targetHeight; ++y)
      for (int32_t x = 0; x < c.targetWidth; ++x)
        for (int ch = 0; ch < 3; ++ch)
          EXPECT_EQ(target.data()[y * stride + 3 * x + ch], c.expected[y * c.targetWidth + x]) << c.name << " at " << x << ',' << y;
  }
}

TEST(Averaging, TargetRowsArePaddedWithZeros) {
  Source s(PixelLayout::bgr24, 3, 3);
  std::fill(s.bytes.begin(), s.bytes.end(), 0xFF);
  for (int32_t width : {1, 2, 3, 5, 7}) {
    PixelBuffer target;
    ASSERT_TRUE(averagePixels(s.view(), Rgb{0, 0, 0}, width, 2, target));
    const int32_t stride = bgr24Stride(width);
    ASSERT_EQ(stride % 4, 0);
    ASSERT_EQ(target.size(), static_cast<size_t>(stride) * 2);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t k = width * 3; k < stride; ++k) EXPECT_EQ(target.data()[y * stride + k], 0) << width;
  }
}

// Sums that outgrow 32 bits: an all-white 8192 × 8400 mono picture into one pixel adds up
// 255 · 8190 · 8400 ≈ 1.8 · 10¹⁰ between its edge columns, beyond 32 bits even when split in four.
TEST(Averaging, SumsBeyondThirtyTwoBits) {
  Source s(PixelLayout::mono1, 8192, 8400);
  s.palette[1] = {255, 255, 255, 0};
  std::fill(s.bytes.begin(), s.bytes.end(), 0xFF);
  EXPECT_EQ(averaged(s, Rgb{0, 0, 0}, 1, 1), (std::vector<unsigned char>{255, 255, 255, 0}));
}

TEST(Averaging, RefusesWhatItCannotRead) {
  Source good(PixelLayout::bgr24, 4, 4);
  struct Case {
    const char* name;
    PixelView view;
    int32_t targetWidth, targetHeight;
  };
  PixelView noPalette = good.view(), noPixels = good.view(), shortStride = good.view(), noHeight = good.view();
  noPalette.layout = PixelLayout::indexed8;
  noPalette.palette = nullptr;
  noPixels.pixels = nullptr;
  shortStride.stride = 11;
  noHeight.height = 0;
  const Case cases[] = {
      {"target width 0", good.view(), 0, 10},   {"target height negative", good.view(), 10, -1},
      {"indexed without palette", noPalette, 10, 10}, {"no pixels", noPixels, 10, 10},
      {"stride shorter than a row", shortStride, 10, 10}, {"no rows", noHeight, 10, 10},
  };
  for (const Case& c : cases) {
    PixelBuffer target;
    ASSERT_TRUE(target.allocate(5));
    EXPECT_FALSE(averagePixels(c.view, Rgb{0, 0, 0}, c.targetWidth, c.targetHeight, target)) << c.name;
    EXPECT_EQ(target.size(), 5u) << c.name << ": the target is left as it was";
  }
}

// Worked out from the formula in single precision: f = float(alpha × 0.003921569), then
// float(f × value) + float(float(1 − f) × background), truncated.
TEST(Composition, ChannelByTheTruncatedSinglePrecisionMix) {
  struct Case {
    const char* name;
    int value, alpha, background, expected;
  };
  const Case cases[] = {
      {"transparent shows the background", 200, 0, 17, 17},
      {"opaque is left as it is", 3, 255, 250, 3},
      {"half-transparent mix, 150.196", 200, 128, 100, 150},
      {"half-transparent white on black, 128.0", 255, 128, 0, 128},
      {"half-transparent black on white, 126.99999", 0, 128, 255, 126},
      {"a colour over itself loses one, 99.99999", 100, 51, 100, 99},
      {"nearly opaque black on white, 0.99998", 0, 254, 255, 0},
      // 64-bit intermediates (the x87) would give 253.99999994 and 83.99999994.
      {"one step of alpha on white, 254.0 in single precision", 0, 1, 255, 254},
      {"three steps of alpha on grey, 84.0 in single precision", 0, 3, 85, 84},
  };
  for (const Case& c : cases)
    EXPECT_EQ(composeChannel(static_cast<uint8_t>(c.value), static_cast<uint8_t>(c.alpha), static_cast<uint8_t>(c.background)),
              c.expected)
        << c.name;
}

TEST(Composition, OntoTheBackgroundAtFullSize) {
  // Two rows of three: transparent, opaque, half-transparent; then the same with other colours.
  Source s(PixelLayout::bgra32, 3, 2);
  const unsigned char pixels[2][12] = {{10, 20, 30, 0, 1, 2, 3, 255, 200, 0, 255, 128},
                                       {255, 255, 255, 1, 100, 100, 100, 51, 0, 0, 0, 254}};
  for (int y = 0; y < 2; ++y) std::memcpy(s.row(y), pixels[y], 12);
  const Rgb background{255, 100, 0};  // red 255, green 100, blue 0
  PixelBuffer target;
  ASSERT_TRUE(composeOntoBackground(s.view(), background, target));
  const int32_t stride = bgr24Stride(3);
  ASSERT_EQ(target.size(), static_cast<size_t>(stride) * 2);
  // Blue, green, red per pixel, by the formula: e.g. blue 200 at alpha 128 over 0 is 100.39 → 100,
  // green 0 over 100 is 49.80 → 49; blue 100 at alpha 51 over 0 is 20.0, red over 255 is 223.2.
  const unsigned char expected[2][9] = {{0, 100, 255, 1, 2, 3, 100, 49, 255},
                                        {1, 100, 255, 20, 99, 223, 0, 0, 0}};
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(std::vector<unsigned char>(target.data() + y * stride, target.data() + y * stride + 9),
              std::vector<unsigned char>(expected[y], expected[y] + 9))
        << "row " << y;
    for (int k = 9; k < stride; ++k) EXPECT_EQ(target.data()[y * stride + k], 0);
  }
}

TEST(Composition, OnlyForPicturesWithAlpha) {
  Source s(PixelLayout::bgr24, 2, 2);
  PixelBuffer target;
  EXPECT_FALSE(composeOntoBackground(s.view(), Rgb{0, 0, 0}, target));
}

}  // namespace
