#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "picture/Decoders.h"

namespace {

std::string readFixture(const std::string& name) {
  std::ifstream file(std::string(RETUSCAN_PICTURE_FIXTURES) + "/jpeg/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

BytesRef viewOf(const std::string& bytes) { return BytesRef(bytes.data(), static_cast<int32_t>(bytes.size())); }

// The fixtures are 45 x 40: rows of 135 bytes, padded to 136.
constexpr int32_t fixtureWidth = 45, fixtureHeight = 40;

// NAME.rgb is what ImageMagick, linking the same libjpeg-turbo, decodes NAME.jpg to.
TEST(JpegDecoder, MatchesImageMagickPixelForPixel) {
  const char* const cases[] = {
      "colour.jpg",       // 4:2:0
      "grey.jpg",         // one component, copied into all three
      "progressive.jpg",  // several scans, which jpeg_start_decompress reads first
      // Cut halfway through the scan: the upper part as far as the data goes, the lower part as
      // libjpeg fills it.
      "truncated.jpg",
      // Inverted CMYK shown as red = C x K / 255, rounded: ImageMagick shows it so too.
      "cmyk.jpg",
  };
  for (const std::string name : cases) {
    const std::string file = readFixture(name);
    const std::string reference = readFixture(name.substr(0, name.size() - 4) + ".rgb");
    ASSERT_EQ(reference.size(), size_t{fixtureWidth * fixtureHeight * 3}) << name;
    DecodedPicture picture;
    ASSERT_EQ(decodeJpeg(viewOf(file), picture), DecodeStatus::decoded) << name;
    EXPECT_EQ(picture.kind, PictureKind::jpeg);
    EXPECT_EQ(picture.layout, PixelLayout::bgr24);
    ASSERT_EQ(picture.width, fixtureWidth);
    ASSERT_EQ(picture.height, fixtureHeight);
    ASSERT_EQ(picture.stride, 136);
    ASSERT_GE(picture.pixels.size(), size_t{136 * fixtureHeight});
    int mismatches = 0;
    for (int32_t y = 0; y < fixtureHeight; ++y)
      for (int32_t x = 0; x < fixtureWidth; ++x)
        for (int channel = 0; channel < 3; ++channel) {
          const int ours = picture.pixels.data()[y * picture.stride + x * 3 + (2 - channel)];
          const int theirs = static_cast<unsigned char>(reference[(y * fixtureWidth + x) * 3 + channel]);
          if (ours != theirs && mismatches++ < 5)
            ADD_FAILURE() << name << " at " << x << "," << y << " channel " << channel << ": " << ours
                          << " against " << theirs;
        }
  }
}

TEST(JpegDecoder, TruncatedFileKeepsWhatItHas) {
  // The reference above would pass a decoder that drops a cut file; this would not: the file is
  // cut halfway through its scan, so the first of its three MCU rows is whole.
  const std::string whole = readFixture("colour.rgb"), cut = readFixture("truncated.rgb");
  ASSERT_EQ(whole.size(), cut.size());
  const size_t rowBytes = fixtureWidth * 3;
  EXPECT_TRUE(whole.compare(0, rowBytes * 8, cut, 0, rowBytes * 8) == 0) << "first rows decoded in full";
  const size_t lastRow = whole.size() - rowBytes;
  EXPECT_FALSE(whole.compare(lastRow, rowBytes, cut, lastRow, rowBytes) == 0) << "last row filled in";
}

struct FailureCase {
  const char* name;
  std::string bytes;
  DecodeStatus status;
};

TEST(JpegDecoder, RefusesWhatGivesLibjpegNoImage) {
  const FailureCase cases[] = {
      {"nothing", "", DecodeStatus::malformed},
      {"start and end of image only", "\xFF\xD8\xFF\xD9", DecodeStatus::malformed},
      {"start of image, then text", "\xFF\xD8 this is no JPEG at all", DecodeStatus::malformed},
      {"tables and frame, cut before the scan", readFixture("no_image.jpg"), DecodeStatus::malformed},
      // libjpeg fails in the middle: in jpeg_start_decompress, which reads a progressive file's
      // every scan, and in jpeg_finish_decompress, once every row is in the buffer.
      {"later progressive scan names no component", readFixture("bad_later_scan.jpg"), DecodeStatus::malformed},
      {"a second scan after a baseline image", readFixture("scan_after_last.jpg"), DecodeStatus::malformed},
  };
  for (const FailureCase& c : cases) {
    DecodedPicture picture;
    picture.width = -7;
    EXPECT_EQ(decodeJpeg(viewOf(c.bytes), picture), c.status) << c.name;
    EXPECT_EQ(picture.width, -7) << c.name << ": the picture stays untouched";
    EXPECT_TRUE(picture.pixels.empty()) << c.name;
  }
}

// The frame header of colour.jpg made to declare another size; its scan then runs out early and
// the rest is filled in.
std::string withFrameSize(uint16_t width, uint16_t height) {
  std::string bytes = readFixture("colour.jpg");
  const size_t frame = bytes.find("\xFF\xC0");
  EXPECT_NE(frame, std::string::npos);
  bytes[frame + 5] = static_cast<char>(height >> 8);
  bytes[frame + 6] = static_cast<char>(height & 0xFF);
  bytes[frame + 7] = static_cast<char>(width >> 8);
  bytes[frame + 8] = static_cast<char>(width & 0xFF);
  return bytes;
}

// The gate of 512 MiB holds 178 megapixels of bgr24: a 100-megapixel JPEG decodes at full scale.
TEST(JpegDecoder, SizeGate) {
  struct GateCase {
    uint16_t width, height;
    DecodeStatus status;
  };
  const GateCase cases[] = {
      {10000, 10000, DecodeStatus::decoded},    // 300 MB
      {13400, 13400, DecodeStatus::tooLarge},   // 538.7 MB, just past the gate
      {65000, 65000, DecodeStatus::tooLarge},
  };
  for (const GateCase& c : cases) {
    DecodedPicture picture;
    const std::string bytes = withFrameSize(c.width, c.height);
    ASSERT_EQ(decodeJpeg(viewOf(bytes), picture), c.status) << c.width << " x " << c.height;
    if (c.status != DecodeStatus::decoded) continue;
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.pixels.size(), size_t{c.width} * 3 * c.height);
  }
}

}  // namespace
